#pragma once
// A bar of buttons along the bottom of a screen: its items from left to right, flexible spaces sharing
// what room is left. Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

namespace platform {

class Toolbar : public View {
public:
    explicit Toolbar(const Rect& frame = { 0, 0, 320, 44 });

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent) { change(m_translucent, translucent); }

    void layoutSubviews() override;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "Toolbar"; }
    bool isBar() const override { return true; }

private:
    // Shows the items; restyled makes every button anew for the bar's new style.
    void rebuild(bool restyled);

    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    std::vector<std::shared_ptr<View>> m_itemViews;
    BarStyle m_barStyle{ BarStyle::Default };
    bool m_translucent{ false };
};

}  // namespace platform

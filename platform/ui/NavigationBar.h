#pragma once
// The bar at the top of a navigation controller: the top screen's title and buttons, and a back button
// (the previous screen's back title, else its title, else "Back"; also "Back" where the previous title
// would leave the top title no room to be read whole) that asks the controller to go back.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

class NavigationItem;

class NavigationBar : public View {
public:
    explicit NavigationBar(const Rect& frame = { 0, 0, 320, 44 });

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent) { change(m_translucent, translucent); }

    // Shows top (with a back button to previous when there is one); back runs when it is tapped.
    void show(const NavigationItem* top, const NavigationItem* previous, std::function<void()> back);

    void layoutSubviews() override;
    void boundsSizeDidChange() override;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "NavigationBar"; }
    bool isBar() const override { return true; }

private:
    // Shows the items; restyled makes every button anew for the bar's new style.
    void rebuild(bool restyled);
    // Whether a back button of that title leaves the title, at its smallest font, too little room.
    bool backTitleCutsTitle(const std::string& backTitle) const;

    BarStyle m_barStyle{ BarStyle::Default };
    bool m_translucent{ false };
    const NavigationItem* m_top{ nullptr };
    const NavigationItem* m_previous{ nullptr };
    std::function<void()> m_back;
    std::shared_ptr<Label> m_titleLabel{ std::make_shared<Label>() };
    std::shared_ptr<BarButtonItem> m_backItem;
    std::shared_ptr<View> m_titleView;
    std::shared_ptr<View> m_leftView;
    std::vector<std::shared_ptr<View>> m_rightViews;
};

}  // namespace platform

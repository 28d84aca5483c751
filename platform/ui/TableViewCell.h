#pragma once
// One row's view in a table: a content view holding the text label, the detail label (styles value 1,
// value 2 and subtitle) and the image view; an optional background view; an accessory (a built-in
// indicator by type, or a view of the screen's own) at the right; selection highlighting. A cell made
// with a reuse identifier goes back to its table's reuse queue when it leaves the table. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

class TableViewCell : public View {
public:
    enum class Style { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
    enum class AccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
    enum class SelectionStyle { None = 0, Blue = 1, Gray = 2 };

    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {});

    Style style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }

    View& contentView() { return *m_contentView; }
    Label* textLabel() { return m_textLabel.get(); }
    // nullptr in the default style, which has no detail.
    Label* detailTextLabel() { return m_detailTextLabel.get(); }
    ImageView& imageView() { return *m_imageView; }

    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type) { change(m_accessoryType, type); }
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { change(m_selectionStyle, style); }

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // The line the table draws under the cell, if any.
    void setSeparatorColor(std::optional<Color> color) { change(m_separatorColor, color); }

    // Called by the table before it hands the cell out again.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "TableViewCell"; }

private:
    static constexpr double margin = 10;
    static constexpr double indicatorWidth = 20;
    Rect accessoryRect() const;
    Color checkmarkColor() const;
    void layoutLabels(const Rect& area);

    Style m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView{ std::make_shared<View>() };
    std::shared_ptr<Label> m_textLabel{ std::make_shared<Label>() };
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView{ std::make_shared<ImageView>() };
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_accessoryView;
    AccessoryType m_accessoryType{ AccessoryType::None };
    SelectionStyle m_selectionStyle{ SelectionStyle::Blue };
    bool m_selected{ false };
    bool m_highlighted{ false };
    std::optional<Color> m_separatorColor;
};

}  // namespace platform

#pragma once
// A choice of actions that slides over a screen: an optional title, the destructive button first (index
// 0) when there is one, the other buttons, and the cancel button last. On a phone it covers the view it
// is shown in; on a tablet it points at a small rectangle of that view. The chosen button's index goes to
// the delegate and the sheet leaves. Main thread only; a shown sheet is kept alive by its view.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace platform {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int) {}
};

class ActionSheet : public View {
public:
    enum class Style { Automatic = -1, Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

    ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                std::optional<std::string> cancelButtonTitle,
                std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return m_title; }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return m_delegate.lock(); }
    Style actionSheetStyle() const { return m_style; }
    void setActionSheetStyle(Style style) { change(m_style, style); }
    int cancelButtonIndex() const { return m_cancelButtonIndex; }
    int destructiveButtonIndex() const { return m_destructiveButtonIndex; }
    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(int index) const;

    // Over the whole of the view (phone).
    void showInView(View& view);
    // Next to a rectangle of the view, in its coordinates (tablet).
    void showFromRect(const Rect& rect, View& view, bool animated);
    bool isVisible() const { return superview() != nullptr; }
    // Where a sheet shown from a rectangle points, in its view's coordinates.
    const std::optional<Rect>& anchorRect() const { return m_anchor; }
    // A button's choice: the delegate hears the index, then the sheet leaves.
    void clickButtonAtIndex(int index);
    void dismissWithClickedButtonIndex(int index, bool animated);

    void layoutSubviews() override;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "ActionSheet"; }

private:
    void addButton(std::string title);
    Rect panelRect() const;

    std::optional<std::string> m_title;
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    Style m_style{ Style::Automatic };
    std::vector<std::string> m_buttonTitles;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::shared_ptr<Label> m_titleLabel;
    int m_cancelButtonIndex{ -1 };
    int m_destructiveButtonIndex{ -1 };
    std::optional<Rect> m_anchor;
};

}  // namespace platform

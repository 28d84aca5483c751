/*
 * Covers a view and stacks a title and buttons in a panel, as a full-width strip at the bottom or,
 * when m_anchor is set, as a popover. panelRect works out the panel from the number of rows, and
 * both layoutSubviews and draw rely on it, so the controls and the background stay together. A tap
 * runs clickButtonAtIndex, which tells the delegate and then dismisses. The sheet has to be owned
 * by a shared_ptr, because showing and clicking call shared_from_this.
 */
#include "platform/ui/ActionSheet.h"

#include <algorithm>

#include "platform/ui/DrawingContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

constexpr double buttonHeight = 44;
constexpr double gap = 8;
constexpr double popoverWidth = 272;

}  // namespace

ActionSheet::ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title)), m_delegate(std::move(delegate)) {
    setBackgroundColor(Color::black().withAlpha(0.3));
    if (m_title) {
        m_titleLabel = std::make_shared<Label>();
        m_titleLabel->setText(*m_title);
        m_titleLabel->setTextColor(Color::white());
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        addSubview(m_titleLabel);
    }
    if (destructiveButtonTitle) {
        // Set before addButton, which compares the new index with it to choose the red background.
        m_destructiveButtonIndex = numberOfButtons();
        addButton(std::move(*destructiveButtonTitle));
    }
    for (auto& other : otherButtonTitles) addButton(std::move(other));
    if (cancelButtonTitle) {
        // The count before adding is the new button's index: one destructive and two other buttons
        // make it 3.
        m_cancelButtonIndex = numberOfButtons();
        addButton(std::move(*cancelButtonTitle));
    }
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? m_buttonTitles[static_cast<size_t>(index)]
                                                   : std::string();
}

void ActionSheet::addButton(std::string title) {
    int index = numberOfButtons();
    auto button = std::make_shared<Button>(Button::Type::Custom);
    button->setTitle(title, Normal);
    button->titleLabel().setFont(Font::boldSystemFont(19));
    button->layer().setCornerRadius(8);
    button->setBackgroundColor(index == m_destructiveButtonIndex ? Color{ 0.8, 0.1, 0.1, 1 }
                                                                 : Color::white(0.3, 0.9));
    // The index is fixed at creation, so buttons can only be appended; inserting or removing one
    // would make later taps report the wrong choice.
    button->addTarget(
        this, [this, index](Control&, const Event*) { clickButtonAtIndex(index); }, TouchUpInside);
    addSubview(button);
    m_buttons.push_back(std::move(button));
    m_buttonTitles.push_back(std::move(title));
}

void ActionSheet::showInView(View& view) {
    if (isVisible()) return;
    // Drops the anchor of an earlier showFromRect, which would otherwise turn this sheet into a
    // popover.
    m_anchor.reset();
    setFrame(view.bounds());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view.addSubview(shared_from_this());
    if (Window* window = view.window()) window->noteScreenChange();
    layoutIfNeeded();
}

void ActionSheet::showFromRect(const Rect& rect, View& view, bool) {
    if (isVisible()) return;
    setFrame(view.bounds());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Has to be stored before layoutIfNeeded, as panelRect reads it.
    m_anchor = rect;
    view.addSubview(shared_from_this());
    if (Window* window = view.window()) window->noteScreenChange();
    layoutIfNeeded();
}

void ActionSheet::clickButtonAtIndex(int index) {
    // Keeps the sheet alive to the end of the call, even if the delegate or the removal lets go of
    // the last other reference.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
    // If the delegate has already dismissed the sheet, this call finds it not visible and does
    // nothing.
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int, bool) {
    if (!isVisible()) return;
    // Looked up before the removal, while the sheet still belongs to a window.
    if (Window* window = this->window()) window->noteScreenChange();
    removeFromSuperview();
}

Rect ActionSheet::panelRect() const {
    double rows = static_cast<double>(m_buttons.size()) + (m_title ? 1 : 0);
    // One gap on top and one below each row: a title and three buttons give 8 + 4 * 52 = 216.
    double height = gap + rows * (buttonHeight + gap);
    Rect b = bounds();
    if (!m_anchor) return { 0, b.height() - height, b.width(), height };
    // A popover beside the anchor: below it when there is room, else above, kept inside the view.
    double x = std::clamp(m_anchor->midX() - popoverWidth / 2, 0.0, std::max(0.0, b.width() - popoverWidth));
    // In a view 480 high, a panel of 216 does not fit below an anchor reaching from 260 to 300,
    // since 516 exceeds 480, so it starts at 260 - 216 = 44. When neither side has room, the clamp
    // to 0 below lets the panel cover the anchor.
    double y = m_anchor->maxY() + height <= b.height() ? m_anchor->maxY() : m_anchor->y() - height;
    return { x, std::max(0.0, y), popoverWidth, height };
}

void ActionSheet::layoutSubviews() {
    Rect panel = panelRect();
    double y = panel.y() + gap;
    if (m_titleLabel) {
        m_titleLabel->setFrame({ panel.x() + 16, y, panel.width() - 32, buttonHeight });
        y += buttonHeight + gap;
    }
    // Steps by the same row height that panelRect counts; a change to one must be made in the
    // other.
    for (const auto& button : m_buttons) {
        button->setFrame({ panel.x() + 16, y, panel.width() - 32, buttonHeight });
        y += buttonHeight + gap;
    }
}

void ActionSheet::draw(DrawingContext& context, const Rect&) {
    // Automatic has no branch of its own and ends as opaque black, like BlackOpaque.
    Color panel = m_style == Style::Default            ? Color{ 0.3, 0.35, 0.45, 0.95 }
                  : m_style == Style::BlackTranslucent ? Color::black().withAlpha(0.8)
                                                       : Color::black();
    context.fillRect(panelRect(), panel, m_anchor ? 10 : 0);
}

}  // namespace platform

/*
 * Dims the key window and stands a box in it with a title, a message, an optional secure field and
 * buttons. boxRect measures the contents and layoutSubviews repeats the same sums to place them,
 * so a spacing changed in one must be changed in the other. A tap reports the click to the
 * delegate, then the coming dismissal and the finished one; a direct dismissal leaves out the
 * click. The alert must be owned by a shared_ptr, because show and the dismissal call
 * shared_from_this.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/DrawingContext.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

constexpr double boxWidth = 284;
constexpr double alertButtonHeight = 43;
constexpr double fieldHeight = 31;

}  // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title)), m_message(std::move(message)), m_delegate(std::move(delegate)) {
    setBackgroundColor(Color::black().withAlpha(0.4));
    m_titleLabel->setFont(Font::boldSystemFont(18));
    m_messageLabel->setFont(Font::systemFont(16));
    for (auto* label : { m_titleLabel.get(), m_messageLabel.get() }) {
        label->setTextColor(Color::white());
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
    }
    m_titleLabel->setText(m_title);
    m_messageLabel->setText(m_message);
    addSubview(m_titleLabel);
    addSubview(m_messageLabel);
    if (cancelButtonTitle) {
        // Cancel comes first here, so the other buttons start at index 1, or at 0 when there is no
        // cancel button.
        m_cancelButtonIndex = 0;
        addButtonWithTitle(*cancelButtonTitle);
    }
    for (auto& other : otherButtonTitles) addButtonWithTitle(std::move(other));
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? m_buttonTitles[static_cast<size_t>(index)]
                                                   : std::string();
}

// The returned index is the one the delegate later receives for this button. Titles and buttons
// are appended together, so one index serves both lists.
int AlertView::addButtonWithTitle(std::string title) {
    int index = numberOfButtons();
    auto button = std::make_shared<Button>(Button::Type::Custom);
    button->setTitle(title, Normal);
    button->titleLabel().setFont(Font::boldSystemFont(17));
    button->setTitleColor(Color::white(1, 0.4), Disabled);
    button->setBackgroundColor(Color::white(1, 0.15));
    button->layer().setCornerRadius(6);
    button->addTarget(
        this, [this, index](Control&, const Event*) { buttonTapped(index); }, TouchUpInside);
    addSubview(button);
    m_buttons.push_back(button);
    m_buttonTitles.push_back(std::move(title));
    setNeedsLayout();
    return index;
}

void AlertView::setAlertViewStyle(Style style) {
    m_style = style;
    // Setting the secure style again keeps the existing field and the text typed into it.
    if (style == Style::SecureTextInput && !m_textField) {
        m_textField = std::make_shared<TextField>();
        m_textField->setSecureTextEntry(true);
        m_textField->setKeyboardType(KeyboardType::ASCIICapable);
        m_textField->setBackgroundColor(Color::white());
        // Each edit asks the delegate again whether the first other button may be used.
        m_textField->addTarget(
            this, [this](Control&, const Event*) { updateFirstOtherButton(); }, EditingChanged);
        addSubview(m_textField);
    } else if (style == Style::Default && m_textField) {
        m_textField->removeFromSuperview();
        // The field must be let go as well as removed, since boxRect and layoutSubviews make room
        // for it as long as the pointer is set.
        m_textField.reset();
    }
    setNeedsLayout();
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const {
    return index == 0 ? m_textField : nullptr;
}

void AlertView::show() {
    Window* window = Application::shared().keyWindow();
    // Without a key window nothing is shown and the delegate hears nothing.
    if (!window || isVisible()) return;
    setFrame(window->bounds());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    window->addSubview(shared_from_this());
    window->noteScreenChange();
    layoutIfNeeded();
    updateFirstOtherButton();
    // Taking the keyboard moves the box while the view's own bounds stay the same, so a second
    // layout and a redraw are asked for explicitly.
    if (m_textField && m_textField->becomeFirstResponder()) {
        setNeedsLayout();
        setNeedsDisplay();
        layoutIfNeeded();
    }
}

void AlertView::updateFirstOtherButton() {
    // m_cancelButtonIndex is either 0 or -1, so the first other button is at 1 or 0. An alert with
    // only a cancel button returns on the next line.
    size_t first = m_cancelButtonIndex == 0 ? 1 : 0;
    if (first >= m_buttons.size()) return;
    auto d = delegate();
    // With no delegate left the button is enabled.
    m_buttons[first]->setEnabled(!d || d->alertViewShouldEnableFirstOtherButton(*this));
}

void AlertView::buttonTapped(int index) {
    // The delegate may drop its last reference to the alert during the call.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!isVisible()) return;
    // Needed here too, as a direct call does not pass through buttonTapped and the removal
    // releases the window's reference. The delegate is held weakly and looked up anew for each
    // message, since it may vanish between them.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
    if (Window* shownIn = window()) shownIn->noteScreenChange();
    removeFromSuperview();
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

Rect AlertView::boxRect() const {
    // The width is the box less 12 on either side, 260; the huge height lets the text wrap to as
    // many lines as it needs.
    Size title = m_titleLabel->sizeThatFits({ boxWidth - 24, 1e6 });
    Size message = m_messageLabel->sizeThatFits({ boxWidth - 24, 1e6 });
    // Exactly two buttons share one row; any other number is stacked.
    double rows = m_buttons.size() == 2 ? 1 : static_cast<double>(m_buttons.size());
    double field = m_textField ? fieldHeight + 8 : 0;
    // A title of 22, a message of 40 and two buttons without a field give 16 + 22 + 8 + 40 + 16 +
    // 0 + 51 + 8 = 161.
    double height = 16 + title.height + 8 + message.height + 16 + field + rows * (alertButtonHeight + 8) + 8;
    Rect b = bounds();
    // While its field has the keyboard up, the box stands in the room above the keys.
    double room = b.height();
    if (m_textField && m_textField->isFirstResponder()) room -= Keyboard::shared().frame().height();
    // In a room of 480 a box of 161 starts at 240 - 80.5 = 159.5; a keyboard of 216 leaves 264 and
    // moves it up to 51.5. A box too tall for the room starts 4 below the top and runs over the
    // lower edge.
    double top = std::max(b.y() + 4, b.y() + room / 2 - height / 2);
    return { b.midX() - boxWidth / 2, top, boxWidth, height };
}

void AlertView::layoutSubviews() {
    Rect box = boxRect();
    double y = box.y() + 16;
    Size title = m_titleLabel->sizeThatFits({ boxWidth - 24, 1e6 });
    m_titleLabel->setFrame({ box.x() + 12, y, boxWidth - 24, title.height });
    y += title.height + 8;
    Size message = m_messageLabel->sizeThatFits({ boxWidth - 24, 1e6 });
    m_messageLabel->setFrame({ box.x() + 12, y, boxWidth - 24, message.height });
    y += message.height + 16;
    if (m_textField) {
        m_textField->setFrame({ box.x() + 12, y, boxWidth - 24, fieldHeight });
        y += fieldHeight + 8;
    }
    bool sideBySide = m_buttons.size() == 2;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        // Two buttons are (284 - 36) / 2 = 124 wide, the second 136 to the right of the first; a
        // stacked one takes the full 260.
        double width = sideBySide ? (boxWidth - 36) / 2 : boxWidth - 24;
        double x = box.x() + 12 + (sideBySide ? i * (width + 12) : 0);
        m_buttons[i]->setFrame({ x, y, width, alertButtonHeight });
        // Side by side, both buttons keep the same y.
        if (!sideBySide) y += alertButtonHeight + 8;
    }
}

void AlertView::draw(DrawingContext& context, const Rect&) {
    // Measured again at each draw, so the background follows the keyboard and the texts just as
    // the layout does.
    Rect box = boxRect();
    // Opaque: whatever stands behind the alert, its texts read against the box alone.
    context.fillRect(box, { 0.05, 0.1, 0.3, 1 }, 10);
    context.strokeRect(box, Color::white(1, 0.8), 2, 10);
}

}  // namespace platform

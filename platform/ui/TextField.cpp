/*
 * Turns taps and key presses into the editing of one line of text. A touch that ends inside asks
 * for focus, which needs the delegate's consent and the current responder's resignation before
 * m_editing is set, the notices go out and the keyboard is told. Insert, delete and return do
 * nothing unless m_editing is set. Drawing takes text, bullets or placeholder from displayedText,
 * and measures the typed part again to place the caret.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/DrawingContext.h"
#include "platform/ui/Keyboard.h"

namespace platform {

TextField::TextField() = default;

TextField::TextField(const Rect& frame) { setFrame(frame); }

TextField::~TextField() {
    if (m_editing) Keyboard::shared().responderDidEnd(*this);
}

bool TextField::becomeFirstResponder() {
    if (m_editing) return true;
    if (!isEnabled()) return false;
    // Holds the field through the callbacks below, any of which may drop its last other owner.
    auto keep = std::static_pointer_cast<TextField>(shared_from_this());
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    // Asked only after the delegate has agreed, so a refusal there leaves the other responder
    // editing.
    if (View* current = Keyboard::shared().firstResponder(); current && !current->resignFirstResponder())
        return false;
    change(m_editing, true);
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
    // A callback above may already have resigned the field; registering it then would give the
    // keyboard a field that is not editing.
    if (m_editing) Keyboard::shared().responderDidBegin(*this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!m_editing) return true;
    auto keep = std::static_pointer_cast<TextField>(shared_from_this());
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    // Cleared before the end notices, so a resign from inside one of them returns at once and does
    // not report the end twice.
    change(m_editing, false);
    Keyboard::shared().responderDidEnd(*this);
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
    return true;
}

void TextField::insertText(const std::string& text) {
    if (!m_editing) return;
    m_text += text;
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
}

void TextField::deleteBackward() {
    if (!m_editing || m_text.empty()) return;
    std::u16string units = utf16FromUtf8(m_text);
    units.pop_back();
    m_text = utf8FromUtf16(units);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
}

void TextField::pressReturn() {
    if (!m_editing) return;
    auto keep = shared_from_this();
    if (auto d = delegate()) d->textFieldShouldReturn(*this);
    sendActionsForControlEvents(EditingDidEndOnExit);
}

void TextField::endTracking(Point, bool inside, const Event&) {
    if (inside) becomeFirstResponder();
}

std::string TextField::displayedText() const {
    if (m_text.empty()) return m_placeholder;
    if (!m_secureTextEntry) return m_text;
    std::string bullets;
    // One bullet per UTF-16 unit, not per byte: a precomposed é takes two bytes in m_text but
    // shows one bullet.
    for (size_t i = 0; i < utf16FromUtf8(m_text).size(); ++i) bullets += "\u2022";
    return bullets;
}

void TextField::draw(DrawingContext& context, const Rect&) {
    Font font = m_adjustsFontSizeToFitWidth
                    ? TextLayout::fittingFont(displayedText(), m_font, bounds().width(), m_minimumFontSize)
                    : m_font;
    TextLayout::Style style{ font, m_textAlignment, LineBreakMode::Clip, 1 };
    Color color = m_text.empty() ? m_placeholderColor : m_textColor;
    context.drawText(displayedText(), bounds(), style, color);
    if (m_editing) {
        double width = TextLayout::measure(m_text.empty() ? "" : displayedText(), style, -1).width;
        // Keeps the 2-point caret inside the field: in bounds from 0 to 100, text 120 wide puts it
        // at 98, not 121.
        double x = std::min(bounds().maxX() - 2, bounds().x() + width + 1);
        context.fillRect({ x, bounds().midY() - font.pointSize * 0.6, 2, font.pointSize * 1.2 },
                         { 0.2, 0.4, 0.9, 1 });
    }
}

}  // namespace platform

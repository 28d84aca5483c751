/*
 * Follows which view is being edited and derives everything else from that one pointer:
 * visibility, where typed text goes, the accessory bar's place and the notices. A field calls
 * responderDidBegin() and responderDidEnd() around its editing; the responder is not owned, so the
 * end call must come before the field is destroyed. The accessory view is kept between edits and
 * only enters a window while a responder has one.
 */
#include "platform/ui/Keyboard.h"

#include <algorithm>
#include <any>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/DrawingContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace platform {

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

Rect Keyboard::frame() const {
    Size screen = Screen::main() ? Screen::main()->bounds().size : Size();
    bool tablet = DeviceProfile::current().idiom == DeviceProfile::Idiom::Tablet;
    bool turned = isLandscape(Application::shared().statusBarOrientation());
    // The screen's size is taken as upright and swapped when turned. A 320 by 480 phone on its
    // side becomes 480 by 320, and its 162 points of keys start at y 158.
    if (turned) std::swap(screen.width, screen.height);
    double height = tablet ? (turned ? 352 : 264) : (turned ? 162 : 216);
    return { 0, screen.height - height, screen.width, height };
}

void Keyboard::setAccessoryView(std::shared_ptr<View> view) {
    if (m_accessoryView == view) return;
    // The old bar must leave its window before the pointer to it is replaced.
    if (m_accessoryView) m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    placeAccessoryView();
}

void Keyboard::placeAccessoryView() {
    Window* window = m_firstResponder ? m_firstResponder->window() : nullptr;
    // Without a bar or a window there is nothing to place yet; the next begin, turn or new bar
    // tries again.
    if (!m_accessoryView || !window) return;
    Rect b = window->bounds();
    double keys = std::min(frame().height(), b.height());
    // A bar with no height of its own gets 44. In a 320 by 480 window with 216 points of keys it
    // then sits at y 220.
    double height = m_accessoryView->frame().height() > 0 ? m_accessoryView->frame().height() : 44;
    m_accessoryView->setFrame({ b.x(), b.maxY() - keys - height, b.width(), height });
    window->addSubview(m_accessoryView);
}

void Keyboard::deviceDidTurn() {
    if (!m_firstResponder) return;
    // The bar moves first, so observers of the notices find it already in its new place.
    placeAccessoryView();
    post(KeyboardWillShowNotification);
    post(KeyboardDidShowNotification);
}

void Keyboard::type(const std::string& text) {
    // The cast gives null both for no responder and for one that is not a TextField, so the key is
    // dropped in either case.
    if (auto* field = dynamic_cast<TextField*>(m_firstResponder)) field->insertText(text);
}

void Keyboard::deleteBackward() {
    if (auto* field = dynamic_cast<TextField*>(m_firstResponder)) field->deleteBackward();
}

void Keyboard::pressReturn() {
    if (auto* field = dynamic_cast<TextField*>(m_firstResponder)) field->pressReturn();
}

void Keyboard::drawOver(DrawingContext& context, const View& root) const {
    // Only the tree that holds the edited field gets the panel, so other roots draw nothing.
    if (!m_firstResponder || !m_firstResponder->isDescendantOf(&root)) return;
    Rect b = root.bounds();
    // The panel is never taller than the root itself.
    double height = std::min(frame().height(), b.height());
    Rect panel{ b.x(), b.maxY() - height, b.width(), height };
    context.fillRect(panel, { 0.82, 0.84, 0.87, 1 });
    context.fillRect({ panel.x(), panel.y(), panel.width(), 1 }, Color::white(0.6));
    const std::string line = "Type on the keyboard: the text goes to the field";
    Rect textRect = panel.insetBy(10, 0);
    Font font = TextLayout::fittingFont(line, Font::systemFont(15), textRect.width(), 10);
    context.drawText(line, textRect, { font, TextAlignment::Center }, Color::white(0.3));
}

Rect Keyboard::endFrame(const Notification& notification) {
    // The pointer form of any_cast gives null for a missing or different payload instead of
    // throwing.
    const Rect* frame = std::any_cast<Rect>(&notification.payload);
    return frame ? *frame : Rect();
}

void Keyboard::post(const char* name) {
    Notification notification{ name, this, {}, frame() };
    NotificationCenter::defaultCenter().post(notification);
}

void Keyboard::responderDidBegin(View& responder) {
    // The responder is set first because placing the bar looks up its window and observers may ask
    // isVisible().
    m_firstResponder = &responder;
    placeAccessoryView();
    post(KeyboardWillShowNotification);
    post(KeyboardDidShowNotification);
}

void Keyboard::responderDidEnd(View& responder) {
    // An end from a field that is no longer the responder is ignored. If field B begins before
    // field A ends, A's late call must not hide the keyboard B is using.
    if (m_firstResponder != &responder) return;
    m_firstResponder = nullptr;
    // The bar only leaves the window; it stays held and returns at the next begin.
    if (m_accessoryView) m_accessoryView->removeFromSuperview();
    post(KeyboardWillHideNotification);
    post(KeyboardDidHideNotification);
}

}  // namespace platform

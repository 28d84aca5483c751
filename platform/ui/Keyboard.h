#pragma once
// The on-screen keyboard stand-in: it comes up when a text field becomes the first responder and goes
// when the field resigns, posting "KeyboardWillShow", "KeyboardDidShow", "KeyboardWillHide" and
// "KeyboardDidHide" on the default centre with its end frame (screen coordinates) as the notice's
// payload. Tests type through it. Main thread only; one shared instance.

#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {

class DrawingContext;
struct Notification;
class View;

inline constexpr const char* KeyboardWillShowNotification = "KeyboardWillShow";
inline constexpr const char* KeyboardDidShowNotification = "KeyboardDidShow";
inline constexpr const char* KeyboardWillHideNotification = "KeyboardWillHide";
inline constexpr const char* KeyboardDidHideNotification = "KeyboardDidHide";

class Keyboard {
public:
    static Keyboard& shared();

    bool isVisible() const { return m_firstResponder != nullptr; }
    // The keyboard's frame on the main screen as the device stands: the bottom 216 points on a phone and
    // 264 on a tablet upright, 162 and 352 turned on its side.
    Rect frame() const;
    // The view that receives the typing, or nullptr.
    View* firstResponder() const { return m_firstResponder; }

    // Keys: text into the first responder, the delete key, the return key; nothing happens without a first
    // responder.
    void type(const std::string& text);
    void deleteBackward();
    void pressReturn();

    // The end frame carried by a keyboard notice.
    static Rect endFrame(const Notification& notification);

    // The bar shown on top of the keys while its owner edits (a search bar's "Cancel" row), or nullptr.
    // While a field is edited it stands in the field's window, the width of the window, just above the
    // keys, where a touch reaches it.
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);

    // The device turned: the keys take the turned screen's height, the accessory follows them, and an
    // open keyboard announces its new frame as it shows again.
    void deviceDidTurn();

    // While a field of root's tree is edited, draws the keys' place at the bottom of root: the desktop's
    // keyboard types, so the place says so instead of showing keys.
    void drawOver(DrawingContext& context, const View& root) const;

    // Called by text fields.
    void responderDidBegin(View& responder);
    void responderDidEnd(View& responder);

private:
    void post(const char* name);
    void placeAccessoryView();

    View* m_firstResponder{ nullptr };
    std::shared_ptr<View> m_accessoryView;
};

}  // namespace platform

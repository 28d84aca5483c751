#pragma once
// The camera screen's round translucent button: black title on white at half strength, a black border
// and corners of half its height, faded out and in by setHidden(hidden, animated). Main thread only;
// owned by its superview.

#include "platform/ui/Button.h"

namespace folivan {

class OverlayButton : public platform::Button {
public:
    // The button with its look, for a frame the layout gave it.
    static std::shared_ptr<OverlayButton> make(const platform::Rect& frame);
    using platform::Button::setHidden;
    // Fades the colours over 0.25 s (at once when not animated); the hidden state follows at the end.
    void setHidden(bool hidden, bool animated);

private:
    void applyLook();
};

}  // namespace folivan

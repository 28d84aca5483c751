/*
 * Creates export menu rows under shared ownership, moving the name and operation in.
 */
#include "export/SendMenuButton.h"

namespace folivan {

std::shared_ptr<SendMenuButton> SendMenuButton::menuButtonWithName(std::string name, Method method,
                                                                   int section) {
    // The icon stays null and the tag 0 until set.
    return std::make_shared<SendMenuButton>(std::move(name), std::move(method), section);
}

}  // namespace folivan

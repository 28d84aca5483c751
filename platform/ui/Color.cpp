#include "platform/ui/Color.h"

#include "platform/foundation/Format.h"

namespace platform {

std::string Color::description() const {
    return format("rgba(%.3f, %.3f, %.3f, %.3f)", red, green, blue, alpha);
}

}  // namespace platform

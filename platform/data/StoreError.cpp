/*
 * Renders an error as one line of code and message, and as a dictionary that omits an empty path
 * or reason.
 */
#include "platform/data/StoreError.h"

#include "platform/foundation/Format.h"

namespace platform {

std::string StoreError::description() const {
    return format("Error Domain=ObjectStore Code=%d \"%@\"", numericCode(), message);
}

Value StoreError::userInfo() const {
    Dictionary info;
    if (!path.empty()) info["path"] = path;
    if (!reason.empty()) info["reason"] = reason;
    return Value(std::move(info));
}

}  // namespace platform

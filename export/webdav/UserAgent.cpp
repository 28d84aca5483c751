/*
 * Builds the user agent text afresh on each call, from the bundle's short version and the current
 * device profile's system version.
 */
#include "export/webdav/UserAgent.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Format.h"

namespace folivan {

std::string UserAgent::getNameString() {
    return platform::format("Folivan/%@; iPhone/%@", platform::Bundle::shortVersionString(),
                            platform::DeviceProfile::current().systemVersion);
}

}  // namespace folivan

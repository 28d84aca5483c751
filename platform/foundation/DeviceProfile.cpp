/*
 * Builds the device profile at the first current() and caches it, so later configuration edits do
 * not show. The machine's own answers come first and configuration keys override them. If
 * setCurrent() runs before that, the configuration is not read for the profile.
 */
#include "platform/foundation/DeviceProfile.h"

#include <sys/utsname.h>

#include <mutex>

#include "platform/foundation/Configuration.h"

namespace platform {
namespace {

std::mutex profileMutex;

DeviceProfile fromConfiguration() {
    DeviceProfile profile;
    struct utsname name {};
    if (::uname(&name) == 0) {
        profile.model = name.machine;
        std::string release = name.release;
        // Keeps only the leading digits and dots: "6.8.0-45-generic" gives "6.8.0". Without other
        // characters the search gives npos and the whole text stays.
        profile.systemVersion = release.substr(0, release.find_first_not_of("0123456789."));
    }
    if (auto model = Configuration::string("device_model"); !model.empty()) profile.model = model;
    if (Value version = Configuration::value("system_version"); version.isString()) profile.systemVersion = *version.string();
    if (Configuration::string("device_idiom") == "tablet") profile.idiom = DeviceProfile::Idiom::Tablet;
    auto width = Configuration::number("screen_width"), height = Configuration::number("screen_height");
    // Both sizes are needed; one alone leaves the default.
    if (width && height) profile.screenSize = std::pair{ *width, *height };
    // Comes after the size, so has_screen set to false wins even when a width and height are
    // given.
    if (Value hasScreen = Configuration::value("has_screen"); hasScreen.isBool() && !hasScreen.boolValue())
        profile.screenSize.reset();
    return profile;
}

std::optional<DeviceProfile>& storage() {
    static std::optional<DeviceProfile> profile;
    return profile;
}

}  // namespace

DeviceProfile DeviceProfile::current() {
    std::lock_guard guard(profileMutex);
    if (!storage()) storage() = fromConfiguration();
    return *storage();
}

void DeviceProfile::setCurrent(const DeviceProfile& profile) {
    std::lock_guard guard(profileMutex);
    storage() = profile;
}

}  // namespace platform

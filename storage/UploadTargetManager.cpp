/*
 * Looks up image names by upload type and asks the settings whether that type's service is
 * switched on. The service icon and the badges come from one constant table through imagesFor,
 * while the failure overlay is the same for any type. A type outside the enum gets no icon or
 * badges and counts as switched off.
 */
#include "storage/UploadTargetManager.h"

#include "core/Settings.h"
#include "storage/UploadTarget.h"

namespace folivan {
namespace {

struct ServiceImages {
    const char* service;
    const char* badge;
    const char* greyBadge;
};

// Rows follow the enum's order, so type 3 reads images[2], the googledrive row. A new service
// needs its enum value, its row and the upper bound here changed together. Types such as 0 or 5
// give null.
const ServiceImages* imagesFor(std::int32_t type) {
    static const ServiceImages images[] = {
        { "evernote-icon", "evernote-icon", "evernote-icon-gray" },
        { "dropbox", "dropbox", "dropbox-gray" },
        { "googledrive", "googledrive_small", "googledrive_small-gray" },
        { "webdav-icon", "webdav-icon", "webdav-icon-gray" },
    };
    if (type < UploadTypeEvernote || type > UploadTypeWebDAV) return nullptr;
    return &images[type - 1];
}

}  // namespace

UploadTargetManager& UploadTargetManager::instance() {
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit.
    static auto* manager = new UploadTargetManager;
    return *manager;
}

std::optional<std::string> UploadTargetManager::serviceIconFor(std::int32_t type) {
    auto images = imagesFor(type);
    if (!images) return std::nullopt;
    return images->service;
}

std::optional<std::vector<std::string>> UploadTargetManager::badgeIconsFor(std::int32_t type) {
    auto images = imagesFor(type);
    if (!images) return std::nullopt;
    return std::vector<std::string>{ images->badge, images->greyBadge };
}

std::vector<std::string> UploadTargetManager::subviewIconsFor(std::int32_t) { return { "upload_fail" }; }

bool UploadTargetManager::isServiceEnabledForTarget(const UploadTarget& target) const {
    switch (target.uploadType()) {
        case UploadTypeEvernote:
            return Settings::isEvernoteEnabled();
        case UploadTypeDropbox:
            return Settings::isDropboxEnabled();
        case UploadTypeGoogleDrive:
            return Settings::isGoogleDriveEnabled();
        case UploadTypeWebDAV:
            return Settings::isWebDavEnabled();
        default:
            return false;
    }
}

}  // namespace folivan

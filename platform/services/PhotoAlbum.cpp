/*
 * Encodes a picture as JPEG and writes it into the album folder under a name built from the local
 * time, trying numbered names until one is free.
 */
#include "platform/services/PhotoAlbum.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/JpegCodec.h"

namespace platform {

std::string PhotoAlbum::folder() {
    std::string pictures = Configuration::string("pictures_folder");
    if (pictures.empty()) {
        const char* xdg = std::getenv("XDG_PICTURES_DIR");
        const char* home = std::getenv("HOME");
        // An empty XDG_PICTURES_DIR counts as unset, and /tmp stands in when HOME is missing.
        pictures = xdg && *xdg ? xdg : std::string(home ? home : "/tmp") + "/Pictures";
    }
    return pictures + "/Folivan";
}

std::optional<std::string> PhotoAlbum::saveImage(const Image& image) {
    auto jpeg = JpegCodec::encode(image, 0.95);
    if (!jpeg) return std::nullopt;
    std::error_code error;
    std::string dir = folder();
    // The error is not looked at: a folder that could not be made shows up as a failed write
    // below.
    std::filesystem::create_directories(dir, error);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // A name already taken, by this process or another, is never written over; the picture appears whole
    // to a photo manager watching the folder.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        // The first try has no number; later ones end in -2, -3 and so on up to -9999.
        std::string path =
            dir + "/Folivan-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".jpg";
        if (writeFileAtomically(path, *jpeg, 0644, false)) return path;
        // errno has to be read straight after the write. Only a taken name is worth another try; a
        // full disk would fail again.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace platform

#include "platform/services/PhotoAlbum.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/foundation/Configuration.h"
#include "platform/graphics/JpegCodec.h"

namespace platform {

std::string PhotoAlbum::folder() {
    std::string pictures = Configuration::string("pictures_folder");
    if (pictures.empty()) {
        const char* xdg = std::getenv("XDG_PICTURES_DIR");
        const char* home = std::getenv("HOME");
        pictures = xdg && *xdg ? xdg : std::string(home ? home : "/tmp") + "/Pictures";
    }
    return pictures + "/Folivan";
}

std::optional<std::string> PhotoAlbum::saveImage(const Image& image) {
    auto jpeg = JpegCodec::encode(image, 0.95);
    if (!jpeg) return std::nullopt;
    std::error_code error;
    std::string dir = folder();
    std::filesystem::create_directories(dir, error);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // O_EXCL: a name already taken, by this process or another, is never written over.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        std::string path =
            dir + "/Folivan-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".jpg";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        size_t done = 0;
        while (done < jpeg->size()) {
            ssize_t n = write(fd, jpeg->data() + done, jpeg->size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        bool ok = close(fd) == 0 && done == jpeg->size();
        if (!ok) {
            unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

}  // namespace platform

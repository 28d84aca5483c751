/*
 * Finds pictures in a process-wide cache keyed by the name without ".png", and decodes the file on
 * the first request.
 */
#include "platform/ui/BundleImage.h"

#include <map>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/PngCodec.h"

namespace platform {

std::shared_ptr<const Image> BundleImage::named(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Image>> cache;
    std::string base = name.ends_with(".png") ? name.substr(0, name.size() - 4) : name;
    // Held through decoding as well, so threads that ask for the same new name together decode it
    // once.
    std::lock_guard guard(mutex);
    auto found = cache.find(base);
    if (found != cache.end()) return found->second;
    std::shared_ptr<const Image> image;
    if (auto decoded = PngCodec::decodeFile(Bundle::pathForResource("images/" + base, "png")))
        image = std::make_shared<Image>(decoded->bitmap(), base.ends_with("@2x") ? 2.0 : 1.0);
    // A failure is stored as null too, so a missing picture is not looked for again.
    cache[base] = image;
    return image;
}

}  // namespace platform

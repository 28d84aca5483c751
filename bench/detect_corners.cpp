// Prints the page corners found in image files (JPEG or PNG), one line per file: the file's name, the
// corners tl, tr, bl, br as x y pairs, the top, left, right and bottom side scores and overLimits.
// Each picture goes through the detector as a page's full photo does in processing: decoded, drawn
// upright into an 'RGBA' record, then one computeCorners.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/CornerFinderV2.h"
#include "imaging/kes_image_convert.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

namespace {

bool isPng(const platform::Data& bytes) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G'};
    return bytes.size() >= 4 && std::equal(signature, signature + 4, bytes.begin());
}

std::shared_ptr<platform::Image> decode(const std::string& path, std::string& error) {
    std::optional<platform::Data> bytes = platform::readFile(path);
    if (!bytes) {
        error = "cannot be read";
        return nullptr;
    }
    return isPng(*bytes) ? platform::PngCodec::decode(*bytes, &error)
                         : platform::JpegCodec::decode(*bytes, &error);
}

// False when the file gave no picture to analyse.
bool printCorners(const std::string& path) {
    std::string error;
    std::shared_ptr<platform::Image> image = decode(path, error);
    kes_image_struct* record = image ? kes_image_from_uiimage(*image) : nullptr;
    if (!record) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.empty() ? "no picture" : error.c_str());
        return false;
    }
    auto finder = folivan::CornerFinderV2::newWithImage(record);
    auto outline = finder->computeCorners();
    const std::string name = std::filesystem::path(path).filename().string();
    std::printf("%s %d %d %d %d %d %d %d %d %.1f %.1f %.1f %.1f %s\n", name.c_str(), outline->tlCorner()->x(),
                outline->tlCorner()->y(), outline->trCorner()->x(), outline->trCorner()->y(),
                outline->blCorner()->x(), outline->blCorner()->y(), outline->brCorner()->x(),
                outline->brCorner()->y(), finder->topValue(), finder->leftValue(), finder->rightValue(),
                finder->bottomValue(), finder->overLimits() ? "YES" : "NO");
    finder.reset();
    kes_image_release(record);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s image.jpg|image.png ...\n", argv[0]);
        return 2;
    }
    bool allRead = true;
    for (int i = 1; i < argc; ++i) allRead = printCorners(argv[i]) && allRead;
    return allRead ? 0 : 1;
}

// Prints the page corners found in image files (JPEG or PNG), one line per file: the file's name, the
// corners tl, tr, bl, br as x y pairs, the top, left, right and bottom side scores and overLimits.
// Each picture goes through the detector as a page's full photo does in processing: decoded upright into
// an 'RGBA' record, then one computeCorners. The time per picture of both, from reading the file to the
// corners, goes to stderr (bench/peers/corner_detect.py times the OpenCV classic the same way).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/CornerFinderV2.h"
#include "imaging/kes_image_convert.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/PngCodec.h"

namespace {

bool isPng(const platform::Data& bytes) {
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G' };
    return bytes.size() >= 4 && std::equal(signature, signature + 4, bytes.begin());
}

// JPEG files are decoded into the record as the page processor decodes photos; PNG files are decoded and
// drawn upright into one.
kes_image_struct* decode(const std::string& path, std::string& error) {
    std::optional<platform::Data> bytes = platform::readFile(path);
    if (!bytes) {
        error = "cannot be read";
        return nullptr;
    }
    if (!isPng(*bytes)) return kes_image_from_jpeg(bytes->data(), bytes->size(), 1, nullptr);
    std::shared_ptr<platform::Image> image = platform::PngCodec::decode(*bytes, &error);
    return image ? kes_image_from_uiimage(*image) : nullptr;
}

// False when the file gave no picture to analyse. Adds the time from reading the file to the corners.
bool printCorners(const std::string& path, double& seconds) {
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    kes_image_struct* record = decode(path, error);
    if (!record) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.empty() ? "no picture" : error.c_str());
        return false;
    }
    auto finder = folivan::CornerFinderV2::newWithImage(record);
    auto outline = finder->computeCorners();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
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
    double seconds = 0;
    for (int i = 1; i < argc; ++i) allRead = printCorners(argv[i], seconds) && allRead;
    std::fprintf(stderr, "%d pictures, %.1f ms a picture\n", argc - 1, seconds * 1000 / (argc - 1));
    return allRead ? 0 : 1;
}

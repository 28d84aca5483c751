// Prints the page corners found in image files (JPEG or PNG), one line per file: the file's name, the
// corners tl, tr, bl, br as x y pairs, the top, left, right and bottom side scores and overLimits.
// A JPEG file goes through CornerFinderV2::cornersOfJpeg, a PNG file is decoded upright into an 'RGBA'
// record for one computeCorners. The time per picture of both, from reading the file to the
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

// PNG files are decoded and drawn upright into a record.
kes_image_struct* decodePng(const platform::Data& bytes, std::string& error) {
    std::shared_ptr<platform::Image> image = platform::PngCodec::decode(bytes, &error);
    return image ? kes_image_from_uiimage(*image) : nullptr;
}

// False when the file gave no picture to analyse. Adds the time from reading the file to the corners.
bool printCorners(const std::string& path, double& seconds) {
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    std::optional<platform::Data> bytes = platform::readFile(path);
    std::shared_ptr<folivan::CornerFinderV2> finder;
    std::shared_ptr<folivan::Tetragon> outline;
    if (!bytes) {
        error = "cannot be read";
    } else if (!isPng(*bytes)) {
        outline = folivan::CornerFinderV2::cornersOfJpeg(bytes->data(), bytes->size(), &finder);
    } else if (kes_image_struct* record = decodePng(*bytes, error)) {
        finder = folivan::CornerFinderV2::newWithImage(record);
        outline = finder->computeCorners();
        finder->setImage(nullptr);
        kes_image_release(record);
    }
    if (!outline) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.empty() ? "no picture" : error.c_str());
        return false;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string name = std::filesystem::path(path).filename().string();
    std::printf("%s %d %d %d %d %d %d %d %d %.1f %.1f %.1f %.1f %s\n", name.c_str(), outline->tlCorner()->x(),
                outline->tlCorner()->y(), outline->trCorner()->x(), outline->trCorner()->y(),
                outline->blCorner()->x(), outline->blCorner()->y(), outline->brCorner()->x(),
                outline->brCorner()->y(), finder->topValue(), finder->leftValue(), finder->rightValue(),
                finder->bottomValue(), finder->overLimits() ? "YES" : "NO");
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

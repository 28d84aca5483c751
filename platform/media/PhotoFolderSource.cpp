/*
 * Plays the photos of a folder as camera frames, in path order and then from the beginning again.
 * open() decodes them all in advance; frame() takes the next one, draws it landscape and converts
 * it to BGRA; still() draws the photo of the latest frame at full size. The two share the position
 * under a lock, and draw outside it.
 */
#include "platform/media/PhotoFolderSource.h"

#include <algorithm>
#include <filesystem>
#include <numbers>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

namespace platform {

namespace {

std::shared_ptr<Image> decodePicture(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Extensions are compared in lower case, so .JPG counts too. Other types give null, and open()
    // passes over them.
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension == ".jpg" || extension == ".jpeg") return JpegCodec::decodeFile(path.string());
    if (extension == ".png") return PngCodec::decodeFile(path.string());
    return nullptr;
}

}  // namespace

std::shared_ptr<Image> landscapePicture(const Image& image, int width, int height) {
    const Size shown = image.size();
    // A square picture counts as landscape and is not turned.
    const bool portrait = shown.height > shown.width;
    return BitmapContext::render(width, height, [&](BitmapContext& context) {
        if (portrait) {
            // A quarter turn counterclockwise: the photo's top lies along the frame's left edge, as the
            // sensor of a phone held upright sees it (a still tagged Right shows it upright again).
            context.concatenate(AffineTransform::translation(0, height));
            context.concatenate(AffineTransform::rotation(-std::numbers::pi / 2));
            // The sides are swapped because the photo's width now runs along the frame's height.
            // In a 640 x 480 frame the photo is drawn 480 wide and 640 high, and its point (x, y)
            // lands at (y, 480 - x): the top left corner goes to the bottom left.
            context.drawImage(image,
                              Rect{ { 0, 0 }, { static_cast<double>(height), static_cast<double>(width) } });
        } else {
            context.drawImage(image,
                              Rect{ { 0, 0 }, { static_cast<double>(width), static_cast<double>(height) } });
        }
    });
}

std::shared_ptr<PhotoFolderSource> PhotoFolderSource::open(const std::string& folder, bool paced) {
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    // With the error code, a folder that cannot be opened yields no entries instead of an
    // exception, and the answer is null below.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) paths.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the sequence repeatable.
    std::sort(paths.begin(), paths.end());
    std::vector<std::shared_ptr<Image>> photos;
    for (const auto& path : paths) {
        if (auto photo = decodePicture(path)) photos.push_back(std::move(photo));
    }
    // A source needs at least one photo: frame() takes the position modulo their number, and
    // still() indexes them without a check.
    if (photos.empty()) return nullptr;
    return std::make_shared<PhotoFolderSource>(std::move(photos), paced);
}

std::shared_ptr<PixelBuffer> PhotoFolderSource::frame(int width, int height) {
    // An interrupted wait returns before the position moves, so no photo is skipped.
    if (m_paced && !m_pacer.wait()) return nullptr;
    size_t index;
    {
        std::lock_guard lock(m_mutex);
        index = m_next;
        // Remembered apart from m_next, so that a still shows the photo of the latest frame and
        // not the one to come. With three photos, m_next goes 0, 1, 2, 0.
        m_current = index;
        m_next = (m_next + 1) % m_photos.size();
    }
    auto picture = landscapePicture(*m_photos[index], width, height);
    auto buffer = picture ? makeBGRAFrame(width, height) : nullptr;
    if (!buffer) return nullptr;
    buffer->lockBaseAddress();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = picture->bitmap().row(y);
        // The row start comes from the buffer's own stride, which may be more than 4 * width.
        std::uint8_t* to = buffer->baseAddress() + y * buffer->bytesPerRow();
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            // Red and blue change places and alpha becomes opaque: bytes 10, 20, 30 are stored as
            // 30, 20, 10, 255.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 255;
        }
    }
    buffer->unlockBaseAddress();
    return buffer;
}

StillCapture PhotoFolderSource::still() {
    const auto& photo = *m_photos[currentIndex()];
    const Size shown = photo.size();
    // The longer side becomes the width: a portrait photo of 3000 x 4000 gives a still of 4000 x
    // 3000, with no pixels lost to scaling.
    const int longSide = static_cast<int>(std::max(shown.width, shown.height));
    const int shortSide = static_cast<int>(std::min(shown.width, shown.height));
    auto picture = landscapePicture(photo, longSide, shortSide);
    if (!picture) return StillCapture::failure("The photo could not be drawn");
    return StillCapture::of(picture, stillExif(longSide, shortSide));
}

size_t PhotoFolderSource::currentIndex() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

}  // namespace platform

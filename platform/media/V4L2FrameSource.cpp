/*
 * Reads pictures from a Video4Linux device through libv4l2 and converts them to 32-bit pixels.
 * open() checks the device and hands its descriptor to the object, which closes it when destroyed.
 * frame() and still() both go through read(), which sets the format when the requested size
 * changes and then waits for a picture. They hold m_mutex throughout, so they take turns at the
 * device and at the remembered format.
 */
#include "platform/media/V4L2FrameSource.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/select.h>

#include <filesystem>

#include "platform/foundation/Console.h"
#include "platform/media/PixelWidening.h"

namespace platform {

namespace {
constexpr int kDeviceStillWidth = 1280;
constexpr int kDeviceStillHeight = 960;
}  // namespace

std::string V4L2FrameSource::firstDevicePath() {
    for (int index = 0; index < 64; ++index) {
        const std::string path = "/dev/video" + std::to_string(index);
        std::error_code error;
        // The error_code form returns false instead of throwing. If no path exists, the empty
        // result makes open() return null.
        if (std::filesystem::exists(path, error)) return path;
    }
    return {};
}

std::shared_ptr<V4L2FrameSource> V4L2FrameSource::open(const std::string& path) {
    if (path.empty()) return nullptr;
    // Without O_NONBLOCK a read could block by itself; this way the waiting is left to select(),
    // between whose turns read() checks for interruption.
    const int descriptor = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (descriptor < 0) {
        Console::write("Cannot open the camera " + path);
        return nullptr;
    }
    v4l2_capability capability{};
    if (v4l2_ioctl(descriptor, VIDIOC_QUERYCAP, &capability) < 0 ||
        !(capability.capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
        Console::write(path + " is not a camera");
        // No object owns the descriptor yet, so it must be closed here.
        v4l2_close(descriptor);
        return nullptr;
    }
    return std::make_shared<V4L2FrameSource>(descriptor);
}

V4L2FrameSource::~V4L2FrameSource() { v4l2_close(m_descriptor); }

bool V4L2FrameSource::read(int width, int height, Data& pixels, int& shownWidth, int& shownHeight,
                           std::size_t& bytesPerRow) {
    if (width != m_width || height != m_height) {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = width;
        format.fmt.pix.height = height;
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        // The call can succeed with a different pixel format put in, so the answer is checked as
        // well.
        if (v4l2_ioctl(m_descriptor, VIDIOC_S_FMT, &format) < 0 ||
            format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) {
            Console::write("The camera refuses BGR24 frames");
            return false;
        }
        // These are the sizes asked for, not those granted: otherwise a device that answers 1280 x
        // 960 with 1280 x 720 would be set up again on every call. A refusal leaves them
        // unchanged.
        m_width = width;
        m_height = height;
        // The device answers with the size nearest to the one asked for.
        m_shownWidth = static_cast<int>(format.fmt.pix.width);
        m_shownHeight = static_cast<int>(format.fmt.pix.height);
        // Rows may be padded, but count as at least 3 bytes a pixel: 1920 for 640 pixels.
        m_bytesPerRow = std::max<std::size_t>(format.fmt.pix.bytesperline, 3 * std::size_t(m_shownWidth));
        m_imageSize = std::max<std::size_t>(format.fmt.pix.sizeimage, m_bytesPerRow * m_shownHeight);
    }
    shownWidth = m_shownWidth;
    shownHeight = m_shownHeight;
    bytesPerRow = m_bytesPerRow;
    pixels.resize(m_imageSize);
    // Waits in fifths of a second, so that interrupt() ends the read soon.
    while (!m_interrupted) {
        // Set and timeout are rebuilt each turn because select() changes both on Linux.
        fd_set descriptors;
        FD_ZERO(&descriptors);
        FD_SET(m_descriptor, &descriptors);
        timeval timeout{ 0, 200000 };
        const int ready = select(m_descriptor + 1, &descriptors, nullptr, nullptr, &timeout);
        // A signal cutting the wait short is no failure; like a timeout it leads to another turn.
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        const auto count = v4l2_read(m_descriptor, pixels.data(), pixels.size());
        if (count < 0 && errno == EAGAIN) continue;
        // A short picture counts as failure: 480 rows of 1920 bytes need 921600, so the conversion
        // never reads unfilled rows.
        return count >= static_cast<ssize_t>(bytesPerRow * shownHeight);
    }
    m_interrupted = false;
    return false;
}

std::shared_ptr<PixelBuffer> V4L2FrameSource::frame(int width, int height) {
    std::lock_guard lock(m_mutex);
    Data pixels;
    int shownWidth = 0, shownHeight = 0;
    std::size_t bytesPerRow = 0;
    if (!read(width, height, pixels, shownWidth, shownHeight, bytesPerRow)) return nullptr;
    // The buffer has the granted size, which may differ from width x height.
    auto buffer = makeBGRAFrame(shownWidth, shownHeight);
    if (!buffer) return nullptr;
    buffer->lockBaseAddress();
    widenBGR24ToBGRA(pixels.data(), bytesPerRow, buffer->baseAddress(), buffer->bytesPerRow(), shownWidth,
                     shownHeight);
    buffer->unlockBaseAddress();
    return buffer;
}

StillCapture V4L2FrameSource::still() {
    std::lock_guard lock(m_mutex);
    Data pixels;
    int shownWidth = 0, shownHeight = 0;
    std::size_t bytesPerRow = 0;
    if (!read(kDeviceStillWidth, kDeviceStillHeight, pixels, shownWidth, shownHeight, bytesPerRow)) {
        return StillCapture::failure("The camera gave no picture");
    }
    Bitmap bitmap = Bitmap::allocate(shownWidth, shownHeight, true);
    if (bitmap.isNull()) return StillCapture::failure("The still's memory could not be had");
    for (int y = 0; y < shownHeight; ++y) {
        const std::uint8_t* from = pixels.data() + y * bytesPerRow;
        std::uint8_t* to = bitmap.mutablePixels() + y * bitmap.bytesPerRow();
        for (int x = 0; x < shownWidth; ++x, from += 3, to += 4) {
            // Stills are stored red first, so the outer bytes swap: 10, 20, 30 becomes 30, 20, 10,
            // 255.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 255;
        }
    }
    return StillCapture::of(std::make_shared<Image>(std::move(bitmap)), stillExif(shownWidth, shownHeight));
}

}  // namespace platform

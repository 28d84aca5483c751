#pragma once
// Where a capture device's pictures come from: a V4L2 camera, a folder of photos, a generated scene, or a
// script of a test. A source hands out landscape BGRA frames of the size the session's preset asks for
// and full-resolution stills of the same field. frame() may block until the next frame is due (a camera
// paces itself); it answers null when the source has none now. Called from the session's frame thread
// and from still threads; implementations guard their own state.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PixelBuffer.h"

namespace platform {

// What a still capture gives: a landscape picture and its EXIF dictionary, or an error, or neither.
struct StillCapture {
    std::shared_ptr<Image> picture;
    // Stored in the JPEG as given, when the test wants bytes that are no picture.
    std::optional<Data> jpegData;
    std::optional<Value> exif;
    std::optional<std::string> error;

    static StillCapture failure(std::string error) {
        return { nullptr, std::nullopt, std::nullopt, std::move(error) };
    }
    static StillCapture of(std::shared_ptr<Image> picture, Value exif) {
        return { std::move(picture), std::nullopt, std::move(exif), std::nullopt };
    }
};

class FrameSource {
public:
    virtual ~FrameSource() = default;

    virtual std::string name() const = 0;
    // The next frame of width x height, or null.
    virtual std::shared_ptr<PixelBuffer> frame(int width, int height) = 0;
    virtual StillCapture still() = 0;
    // Ends a blocking frame() call of another thread; the session calls it when it stops.
    virtual void interrupt() {}
};

// A BGRA buffer whose rows carry bytesPerRow - 4 * width bytes of padding, as camera buffers do.
std::shared_ptr<PixelBuffer> makeBGRAFrame(int width, int height, std::size_t padding = 0);

// The EXIF dictionary of a still of that size.
Value stillExif(int width, int height);

}  // namespace platform

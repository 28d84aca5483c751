#pragma once
// The "photos" camera: the JPEG and PNG pictures of a folder, one after the other in name order and
// round again, each shown for one frame at 30 frames a second; a portrait photo is turned a quarter turn
// to lie landscape like a camera frame. Stills are the current photo at full size. Safe from any thread.

#include <mutex>
#include <vector>

#include "platform/media/FramePacer.h"
#include "platform/media/FrameSource.h"

namespace platform {

class PhotoFolderSource : public FrameSource {
public:
    // Null when the folder holds no picture that decodes.
    static std::shared_ptr<PhotoFolderSource> open(const std::string& folder, bool paced = true);

    std::string name() const override { return "photos"; }
    std::shared_ptr<PixelBuffer> frame(int width, int height) override;
    StillCapture still() override;
    void interrupt() override { m_pacer.interrupt(); }

    size_t photoCount() const { return m_photos.size(); }
    // The index of the photo of the last frame.
    size_t currentIndex() const;

    PhotoFolderSource(std::vector<std::shared_ptr<Image>> photos, bool paced)
        : m_photos(std::move(photos)), m_paced(paced) {}

private:
    const std::vector<std::shared_ptr<Image>> m_photos;
    const bool m_paced;
    FramePacer m_pacer;
    mutable std::mutex m_mutex;
    size_t m_next{ 0 };
    size_t m_current{ 0 };
};

// The picture as it is shown, turned to landscape when it stands upright, in an upright RGBA image.
std::shared_ptr<Image> landscapePicture(const Image& image, int width, int height);

}  // namespace platform

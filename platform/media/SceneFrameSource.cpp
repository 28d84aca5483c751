#include "platform/media/SceneFrameSource.h"

#include <cmath>

namespace platform {

namespace {
constexpr int kStillWidth = 1280;
constexpr int kStillHeight = 960;
}  // namespace

SceneDescription SceneFrameSource::sceneAt(int index, int width, int height) {
    SceneDescription scene;
    scene.width = width;
    scene.height = height;
    scene.content = PageContent::Text;
    scene.background = SceneBackground::Textured;
    scene.supersampling = 2;
    scene.noiseFrame = static_cast<std::uint32_t>(index);
    // A slow circle of the hands plus a small tremble, both in fractions of the frame.
    const double drift = 0.02 * std::sin(index / 45.0);
    const double jitter = 0.003 * std::sin(index * 2.7);
    const ScenePoint centre{ width * (0.5 + drift + jitter), height * (0.5 + 0.5 * drift - jitter) };
    // A sheet of A4 (210 x 297 mm), held upright before the phone: its long side runs along the landscape
    // frame's width. A sheet of no paper size would never leave the automatic category.
    const double across = height * 0.6;
    scene.corners =
        SceneRenderer::rotatedPage(centre, across * 297 / 210, across, 6 + 2 * std::sin(index / 60.0));
    return scene;
}

std::shared_ptr<PixelBuffer> SceneFrameSource::frame(int width, int height) {
    if (m_paced && !m_pacer.wait()) return nullptr;
    int index;
    {
        std::lock_guard lock(m_mutex);
        index = m_frameIndex++;
    }
    const SceneDescription scene = sceneAt(index, width, height);
    auto buffer = makeBGRAFrame(width, height);
    if (!buffer) return nullptr;
    buffer->lockBaseAddress();
    SceneRenderer(scene).draw(buffer->baseAddress(), buffer->bytesPerRow());
    buffer->unlockBaseAddress();
    std::lock_guard lock(m_mutex);
    m_lastCorners = scene.corners;
    return buffer;
}

StillCapture SceneFrameSource::still() {
    int index;
    {
        std::lock_guard lock(m_mutex);
        index = m_frameIndex;
    }
    SceneDescription scene = sceneAt(index, kStillWidth, kStillHeight);
    scene.pixelFormat = kScenePixelRGBA;
    Bitmap bitmap = Bitmap::allocate(kStillWidth, kStillHeight, true);
    if (bitmap.isNull()) return StillCapture::failure("The still's memory could not be had");
    SceneRenderer(scene).draw(bitmap.mutablePixels(), bitmap.bytesPerRow());
    return StillCapture::of(std::make_shared<Image>(std::move(bitmap)), stillExif(kStillWidth, kStillHeight));
}

SceneCorners SceneFrameSource::lastCorners() const {
    std::lock_guard lock(m_mutex);
    return m_lastCorners;
}

}  // namespace platform

/*
 * Moves a GL drawing from a renderbuffer into a picture that ordinary view drawing can paint.
 * createFramebuffer() must succeed before present() has an effect; present() then reads the
 * pixels, swaps in a new picture under the mutex and queues a redraw, and draw() later paints
 * whichever picture is current. The GL objects are not guarded by that mutex, only the picture and
 * its count are.
 */
#include "platform/ui/GLView.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/DrawingContext.h"

namespace platform {

GLView::~GLView() = default;

bool GLView::createFramebuffer() {
    const Rect area = bounds();
    // Points become whole pixels by rounding: 100.5 points at scale 2 give 201.
    const int width = static_cast<int>(std::lround(area.size.width * contentScaleFactor()));
    const int height = static_cast<int>(std::lround(area.size.height * contentScaleFactor()));
    if (width <= 0 || height <= 0) return false;
    // Both objects are built in locals and stored only once attached, so a failure leaves the
    // earlier pair in use.
    auto renderbuffer = std::make_unique<GLRenderbuffer>(GL_RGBA8_OES, width, height);
    auto framebuffer = std::make_unique<GLFramebuffer>();
    if (!renderbuffer->isValid() || !framebuffer->isValid() || !framebuffer->attach(*renderbuffer))
        return false;
    m_renderbuffer = std::move(renderbuffer);
    m_framebuffer = std::move(framebuffer);
    return true;
}

void GLView::destroyFramebuffer() {
    m_framebuffer.reset();
    m_renderbuffer.reset();
}

void GLView::bindFramebuffer() const {
    if (m_framebuffer) m_framebuffer->attach(*m_renderbuffer);
}

void GLView::present() {
    if (!m_framebuffer) return;
    const int width = drawableWidth();
    const int height = drawableHeight();
    // Four bytes a pixel, widened to size_t before multiplying.
    std::vector<std::uint8_t> rows(4 * static_cast<std::size_t>(width) * height);
    if (!m_framebuffer->readPixels(width, height, rows.data())) return;
    Bitmap bitmap = Bitmap::allocate(width, height, false);
    if (bitmap.isNull()) return;
    // GL's first row is the bottom one.
    for (int y = 0; y < height; ++y) {
        // Rows are copied in reverse: with height 3, row 0 of the bitmap comes from GL row 2.
        std::memcpy(bitmap.mutablePixels() + y * bitmap.bytesPerRow(),
                    rows.data() + static_cast<std::size_t>(height - 1 - y) * 4 * width, 4 * width);
    }
    {
        std::lock_guard lock(m_pictureMutex);
        m_picture = std::make_shared<Image>(std::move(bitmap), contentScaleFactor());
        ++m_presentCount;
    }
    // The queued block holds the view weakly, so a pending redraw neither keeps it alive nor
    // touches it once gone.
    std::weak_ptr<View> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto view = weak.lock()) view->setNeedsDisplay();
    });
}

std::shared_ptr<Image> GLView::picture() const {
    // The caller gets its own share of the picture, so it can go on painting while present()
    // replaces it.
    std::lock_guard lock(m_pictureMutex);
    return m_picture;
}

int GLView::presentCount() const {
    std::lock_guard lock(m_pictureMutex);
    return m_presentCount;
}

void GLView::draw(DrawingContext& context, const Rect&) {
    if (auto shown = picture()) context.drawImage(*shown, bounds());
}

}  // namespace platform

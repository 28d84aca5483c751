#pragma once
// A view whose content GL draws: an RGBA8 renderbuffer of its bounds times its content scale factor, made for
// the caller's context. present() reads the drawing back into the view's picture and asks the main queue,
// without waiting, for a redraw; draw() paints the picture, so rendered screens and the desktop window
// show what GL drew. GL work runs on the thread where the caller's context is current; the picture is
// guarded, and draw() runs on the main thread.

#include <memory>
#include <mutex>

#include "platform/gl/GLFramebuffer.h"
#include "platform/gl/GLRenderbuffer.h"
#include "platform/ui/View.h"

namespace platform {

class Image;

class GLView : public View {
public:
    GLView() = default;
    ~GLView() override;

    // REQUIRES for the GL operations: the caller's context current. False when GL refuses.
    bool createFramebuffer();
    // Deletes the framebuffer and renderbuffer; on the thread of their context.
    void destroyFramebuffer();
    bool hasFramebuffer() const { return m_framebuffer != nullptr; }
    void bindFramebuffer() const;
    int drawableWidth() const { return m_renderbuffer ? m_renderbuffer->width() : 0; }
    int drawableHeight() const { return m_renderbuffer ? m_renderbuffer->height() : 0; }
    void present();

    // The last presented drawing, top row first, or null before the first.
    std::shared_ptr<Image> picture() const;
    int presentCount() const;

    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "GLView"; }

private:
    std::unique_ptr<GLRenderbuffer> m_renderbuffer;
    std::unique_ptr<GLFramebuffer> m_framebuffer;
    mutable std::mutex m_pictureMutex;
    std::shared_ptr<Image> m_picture;
    int m_presentCount{ 0 };
};

}  // namespace platform

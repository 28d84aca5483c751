#pragma once
// The viewfinder: a GL view that shows each camera frame in portrait with the page quadrilateral over
// it (inside in the frame's colours or grey, outside dimmed, the outline and its midlines in green).
// Drawn on the capture queue; each draw makes the view's context current and releases it, since a serial
// queue may run on a different thread each time. Display settings are atomic, set on the main thread.
// With handleTouch it is the crop editor instead: a still drawn on the main thread, whose quadrilateral
// one finger shapes (with a magnifier under it), a double tap clears and two fingers turn.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "capture/GLPreviewViewController.h"
#include "capture/GLPreviewViewProtocol.h"
#include "imaging/Tetragon.h"
#include "imaging/kes_image.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/TextureCache.h"
#include "platform/graphics/Image.h"
#include "platform/ui/GLView.h"
#include "platform/ui/GestureRecognizer.h"

namespace folivan {

class GLPreviewView : public platform::GLView, public platform::GestureRecognizerDelegate {
public:
    ~GLPreviewView() override;

    // The context, framebuffer and programs; false after "failed to create opengl context".
    bool createContext();
    // Draws a camera frame ('BGRA') and presents it.
    void updateWithSample(kes_image_struct* image);
    // Draws a still of model size w x h (the import passes w = the image's height, h = its width); the
    // same image object again reuses its texture. Main thread.
    void updateWithUIImage(const std::shared_ptr<platform::Image>& image, float w, float h);
    // A still's drawing follows the view's size (the editor shrinks as its toolbar shows): its
    // framebuffer is made anew when the view's size changed. Context current, main thread.
    void fitFramebufferToBounds();
    // Redraws the last still or copied frame with the current settings, later on the main queue; nothing
    // before the first image.
    void update();
    // The hosting controller titled "Manual Crop", made on the first call; the same one afterwards while
    // its holder (the navigation controller it is pushed on) keeps it. The controller owns this view, so
    // the view only watches it: editor and controller go together once both are let go.
    std::shared_ptr<GLPreviewViewController> viewController();

    std::shared_ptr<Tetragon> corners() const;
    void setCorners(std::shared_ptr<Tetragon> corners);
    int cropEdges() const { return m_cropEdges; }
    void setCropEdges(int cropEdges) { m_cropEdges = cropEdges; }
    bool color() const { return m_color; }
    void setColor(bool color) { m_color = color; }
    int whiten() const { return m_whiten; }
    void setWhiten(int whiten) { m_whiten = whiten; }
    bool sharpen() const { return m_sharpen; }
    void setSharpen(bool sharpen) { m_sharpen = sharpen; }
    bool useAspectFit() const { return m_useAspectFit; }
    void setUseAspectFit(bool fit) { m_useAspectFit = fit; }
    // Leaves out the dimmed background and the outline (a transparent view over other content).
    bool skipBackground() const { return m_skipBackground; }
    void setSkipBackground(bool skip) { m_skipBackground = skip; }
    // The model rectangle the view shows, for the two conversions below; capture queue.
    platform::Rect visibleArea() const { return m_visibleArea; }
    void setVisibleArea(const platform::Rect& area) { m_visibleArea = area; }
    float viewXfromModelX(float x) const;
    float viewYfromModelY(float y) const;
    // The edge detector's points of the frame; kept, not drawn. Capture queue.
    const std::vector<platform::Point>& debugPoints() const { return m_debugPoints; }
    void setDebugPoints(std::vector<platform::Point> points) { m_debugPoints = std::move(points); }
    GLuint program(int index) const { return m_shader[index]; }
    bool hasTextureCache() const { return m_textureCache != nullptr; }
    // The programs' source file, the application's "MegaShader.glsl" unless set; before createContext.
    void setShaderPath(std::string path) { m_shaderPath = std::move(path); }
    // Crop-editor mode: set before createContext, which then attaches the gestures.
    bool handleTouch() const { return m_handleTouch; }
    void setHandleTouch(bool handle) { m_handleTouch = handle; }
    void setDelegate(std::weak_ptr<GLPreviewViewProtocol> delegate) { m_delegate = std::move(delegate); }
    bool magnifierShown() const { return m_magnifierShow; }
    int dragDelay() const { return m_dragDelay; }

    // The model point (pixels of the shown image) under a point of the view: the exact inverse of the
    // drawing's mapping, aspect fit included, clamped to the image.
    platform::Point modelPointFromView(platform::Point viewPoint) const;

    bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer&,
                                                        platform::GestureRecognizer&) override {
        return true;
    }

private:
    void createGestures();
    void dragged(platform::GestureRecognizer& recognizer);
    void tapped();
    void rotated(platform::GestureRecognizer& recognizer);
    void longPress();
    bool hasImage() const { return m_currentTexture && m_currentWidth != 0 && m_currentHeight != 0; }
    // The view point as it would lie if the image filled the whole view, clamped to the view.
    platform::Point filledViewPoint(platform::Point viewPoint) const;
    void drawMagnifier(GLuint texture);
    bool loadProgram(GLuint* slot, const std::vector<std::string>& macros);
    void drawVideoFrame(GLuint texture, float width, float height);
    // A texture of the view's size in points plus a one-texel border, showing the image upright.
    GLuint createTextureFromUIImage(const platform::Image& image);

    std::unique_ptr<platform::GLContext> m_context;
    std::unique_ptr<platform::TextureCache> m_textureCache;
    std::string m_shaderPath;
    std::array<GLuint, 10> m_shader{};
    GLuint m_slowTexture{ 0 };
    // The texture drawn last and its model size, for update(); main thread or capture queue, not both.
    GLuint m_currentTexture{ 0 };
    float m_currentWidth{ 0 };
    float m_currentHeight{ 0 };
    std::shared_ptr<platform::Image> m_currentUIImage;
    GLuint m_stillTexture{ 0 };
    std::weak_ptr<GLPreviewViewController> m_dummyViewController;
    mutable std::mutex m_cornersMutex;
    std::shared_ptr<Tetragon> m_corners;
    std::atomic<int> m_cropEdges{ 2 };
    std::atomic<bool> m_color{ false };
    std::atomic<int> m_whiten{ 0 };
    std::atomic<bool> m_sharpen{ true };
    std::atomic<bool> m_useAspectFit{ false };
    // The share of the view's width and height the fitted picture covers (1, 1 when it fills the view).
    float m_fitX{ 1 }, m_fitY{ 1 };
    GLint m_blurImageHeightLoc{ -1 };
    std::atomic<bool> m_skipBackground{ false };
    platform::Rect m_visibleArea;
    std::vector<platform::Point> m_debugPoints;

    // The crop editor's gestures and magnifier; main thread.
    bool m_handleTouch{ false };
    std::weak_ptr<GLPreviewViewProtocol> m_delegate;
    std::shared_ptr<platform::GestureRecognizer> m_recognizer, m_rotator, m_tapper;
    std::shared_ptr<Npoint> m_draggingCorner;
    bool m_drawingNewQuad{ false };
    int m_dragDelay{ 0 };
    platform::AffineTransform m_rotationStart;
    float m_rotationDegrees{ 0 };
    bool m_magnifierShow{ false };
    platform::Point m_magnifierPosition, m_magnifierMaskPosition;
    GLuint m_magnifierTexture{ 0 };
    GLuint m_magnifierMask{ 0 };
    float m_magnifierWidth{ 0 }, m_magnifierHeight{ 0 };
};

}  // namespace folivan

/*
 * Draws a camera frame or a still with its crop quadrilateral through OpenGL, and lets gestures
 * edit that quadrilateral. createContext has to succeed first; after that updateWithSample and
 * updateWithUIImage bring in a texture and a model size, and both end in drawVideoFrame, which
 * draws and presents. Gesture handlers change the corners or the crop mode and call update, which
 * redraws the remembered texture on the main queue. Model x runs down the screen and model y from
 * its right edge to its left, so most conversions here swap the axes. Each entry point makes the
 * context current and clears it again, while the helpers rely on it being current.
 */
#include "capture/GLPreviewView.h"

#include <algorithm>
#include <cmath>

#include "capture/CornerEditor.h"
#include "core/Device.h"
#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/gl/GLShader.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace folivan {

namespace {

// The position in this table is the program's slot in m_shader, and the drawing code picks
// programs by number, so the order must not change. The empty set at 1 is the plain colour
// program, which also draws the crosshair.
const std::array<std::vector<std::string>, 10> kProgramMacros{ {
    { "NOCOLOR" },
    {},
    { "NOCOLOR", "MASK" },
    { "MASK" },
    { "NOCOLOR", "WHITEN" },
    { "NOCOLOR", "WHITEN", "MASK" },
    { "BCKGRND" },
    { "NOCOLOR", "BLUR" },
    { "NOTEXTURE", "BORDER" },
    { "NOTEXTURE", "DEBUG" },
} };

bool contains(const std::vector<std::string>& macros, const std::string& name) {
    return std::find(macros.begin(), macros.end(), name) != macros.end();
}

// Linear filtering, clamped at the edges, for the texture bound on the current unit.
void setTextureParams() {
    // The default minifying filter expects mipmaps, which are not made here, and OpenGL ES 2
    // samples textures whose sides are not powers of two only when they are clamped. Without these
    // four settings such a texture would read as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The magnifier's crosshair, 96 x 96 points: a red ring with a cross whose arms stop short of the
// centre, so the point under the finger stays visible.
std::shared_ptr<platform::Image> crosshairImage() {
    constexpr int size = 96;
    // Pixel indices run from 0 to 95, so the middle is 47.5, between two pixels. The test dx < 1
    // then matches columns 47 and 48, which makes each arm two pixels wide and the figure
    // symmetric.
    constexpr double centre = (size - 1) / 2.0;
    platform::Bitmap bitmap = platform::Bitmap::allocate(size, size, false);
    std::uint8_t* pixels = bitmap.mutablePixels();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = std::fabs(x - centre), dy = std::fabs(y - centre), r = std::hypot(dx, dy);
            const bool ring = r >= size / 2.0 - 3 && r <= size / 2.0 - 1;
            const bool arm =
                (dx < 1 && dy > 6 && dy < size / 2.0 - 3) || (dy < 1 && dx > 6 && dx < size / 2.0 - 3);
            const std::uint8_t alpha = ring || arm ? 255 : 0;
            std::uint8_t* p = pixels + 4 * (y * size + x);
            // Red equals alpha because the colours are premultiplied, as the blend function in
            // drawMagnifier expects. The other pixels are fully zero and leave the picture under
            // them unchanged.
            p[0] = alpha, p[1] = 0, p[2] = 0, p[3] = alpha;
        }
    }
    return std::make_shared<platform::Image>(std::move(bitmap));
}

}  // namespace

GLPreviewView::~GLPreviewView() {
    // Texture and program names mean something only in their own context, so it must be current
    // before they are deleted. m_currentTexture is not deleted here, because it merely repeats the
    // slow or the still texture.
    if (!m_context || !m_context->makeCurrent()) return;
    if (m_slowTexture) glDeleteTextures(1, &m_slowTexture);
    if (m_stillTexture) glDeleteTextures(1, &m_stillTexture);
    if (m_magnifierTexture) glDeleteTextures(1, &m_magnifierTexture);
    if (m_magnifierMask) glDeleteTextures(1, &m_magnifierMask);
    for (GLuint program : m_shader) {
        if (program) glDeleteProgram(program);
    }
    m_textureCache.reset();
    destroyFramebuffer();
    m_context->clearCurrent();
}

bool GLPreviewView::createContext() {
    // The editor's still is looked at closely: it is drawn at the screen's pixels, not its points.
    if (m_handleTouch) {
        // The scale has to be set before createFramebuffer, which sizes the drawing surface.
        if (auto screen = platform::Screen::main()) setContentScaleFactor(screen->scale());
    }
    m_context = platform::GLContext::create();
    if (!m_context || !m_context->makeCurrent() || !createFramebuffer()) {
        platform::Console::write("failed to create opengl context");
        // A null context is the mark of failure: the update methods test it and return without
        // drawing.
        m_context.reset();
        return false;
    }
    for (size_t index = 0; index < kProgramMacros.size(); ++index) {
        // A program that fails to build leaves 0 in its slot and does not stop the others. The
        // drawing code tests the slot and leaves out that layer.
        if (!loadProgram(&m_shader[index], kProgramMacros[index])) continue;
        if (contains(kProgramMacros[index], "MASK")) {
            // A uniform is set on the program in use, so glUseProgram has to come first. Unit 1 is
            // where drawMagnifier binds the mask; the picture stays on unit 0.
            glUseProgram(m_shader[index]);
            glUniform1i(glGetUniformLocation(m_shader[index], "mask"), 1);
        }
        if (contains(kProgramMacros[index], "BLUR"))
            m_blurImageHeightLoc = glGetUniformLocation(m_shader[index], "blurImageHeight");
    }
    int error = 0;
    // A missing cache is not fatal, since updateWithSample then uploads each frame by copying it.
    m_textureCache = platform::TextureCache::create(&error);
    if (!m_textureCache)
        platform::Console::write("Error at CVOpenGLESTextureCacheCreate " + std::to_string(error));
    // Any value but 0 draws the crop. A double tap sets 0, and the next drag sets 1 as it starts a
    // new rectangle.
    m_cropEdges = 2;
    m_color = false;
    m_whiten = 0;
    m_sharpen = true;
    m_useAspectFit = false;
    m_fitX = m_fitY = 1;
    // This uploads the crosshair texture, so it must run before the context is cleared. It also
    // calls shared_from_this, so the view must already be owned by a shared pointer and
    // createContext cannot run from a constructor.
    if (m_handleTouch) createGestures();
    m_context->clearCurrent();
    return true;
}

// Builds one variant of the shared shader source: the same text is compiled twice, with a define
// that selects the vertex or the fragment half and further defines for the macros and the display.
// On any failure the program is deleted and the slot is 0. The context must be current.
bool GLPreviewView::loadProgram(GLuint* slot, const std::vector<std::string>& macros) {
    const std::string path =
        m_shaderPath.empty() ? platform::GLShader::resourcePath("MegaShader") : m_shaderPath;
    const auto source = platform::GLShader::readSource(path);
    if (!source) platform::Console::write("Failed to load shader " + path);
    *slot = glCreateProgram();
    std::string header;
    for (const auto& macro : macros) header += "#define " + macro + "\n";
    header += Device::is4InchDisplay()
                  ? (m_handleTouch ? "#define SEMILONG_DISPLAY\n" : "#define LONG_DISPLAY\n")
                  : "#define SHORT_DISPLAY\n";
    GLuint vertex = source ? platform::GLShader::compile(GL_VERTEX_SHADER,
                                                         { "#define VERTEX_SHADER\n" + header, *source })
                           : 0;
    GLuint fragment = source ? platform::GLShader::compile(GL_FRAGMENT_SHADER,
                                                           { "#define FRAGMENT_SHADER\n" + header, *source })
                             : 0;
    if (source && !vertex) platform::Console::write("Failed to compile vertex shader MegaShader");
    if (source && !fragment) platform::Console::write("Failed to compile fragment shader MegaShader");
    if (vertex) glAttachShader(*slot, vertex);
    if (fragment) glAttachShader(*slot, fragment);
    // Attribute locations take effect only at the next link, so they are bound before it. The
    // drawing code passes positions at 0, picture coordinates at 1 and mask coordinates at 2 by
    // number.
    glBindAttribLocation(*slot, 0, "position");
    if (!contains(macros, "NOTEXTURE")) glBindAttribLocation(*slot, 1, "textureCoordinateIn");
    if (contains(macros, "MASK")) glBindAttribLocation(*slot, 2, "maskCoordinateIn");
    const bool linked = vertex && fragment && platform::GLShader::link(*slot);
    // A shader still attached is only marked for deletion and goes away with its program, so this
    // is right after a good link as well as a failed one.
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    if (!linked) {
        platform::Console::write("Failed to link program: " + std::to_string(*slot));
        glDeleteProgram(*slot);
        *slot = 0;
        return false;
    }
    return true;
}

// The mutex guards which quadrilateral is current, not the coordinates inside it. The returned
// pointer keeps that quadrilateral alive for its user even if setCorners replaces it meanwhile.
std::shared_ptr<Tetragon> GLPreviewView::corners() const {
    std::lock_guard lock(m_cornersMutex);
    return m_corners;
}

void GLPreviewView::setCorners(std::shared_ptr<Tetragon> corners) {
    std::lock_guard lock(m_cornersMutex);
    m_corners = std::move(corners);
}

void GLPreviewView::updateWithSample(kes_image_struct* image) {
    if (!m_context || !image || !m_context->makeCurrent()) return;
    platform::PixelBuffer* buffer = kes_image_pixel_buffer(image);
    if (buffer && m_textureCache) {
        buffer->lockBaseAddress();
        int error = 0;
        auto texture = m_textureCache->createTextureFromImage(*buffer, &error);
        if (texture) {
            // The texture is held only by this block, so it is not stored in m_currentTexture. A
            // later update call therefore cannot redraw a frame that came through the cache.
            drawVideoFrame(texture->name(), image->width, image->height);
        } else {
            platform::Console::write(
                "CVOpenGLESTextureCacheCreateTextureFromImage failed (error: " + std::to_string(error) + ")");
        }
        buffer->unlockBaseAddress();
        m_textureCache->flush();
    } else {
        // Every frame is uploaded: records at one address follow each other, so the address says nothing.
        if (!m_slowTexture) glGenTextures(1, &m_slowTexture);
        glBindTexture(GL_TEXTURE_2D, m_slowTexture);
        platform::TextureCache::uploadBGRA(image->width, image->height, image->bytesPerRow, image->data);
        // This texture outlives the call, so it is remembered with its size and update can draw it
        // again.
        m_currentTexture = m_slowTexture;
        m_currentWidth = image->width;
        m_currentHeight = image->height;
        drawVideoFrame(m_slowTexture, image->width, image->height);
    }
    m_context->clearCurrent();
}

// Renders the image, turned, into a new texture that the caller owns; 0 means the rendering
// failed. The image is stretched to the view's shape, and its real proportions come back only
// through the model size given to drawVideoFrame. The context must be current, and the texture
// stays bound on the active unit.
GLuint GLPreviewView::createTextureFromUIImage(const platform::Image& image) {
    // As many texels as the view has pixels, so the still is as sharp as the screen shows it.
    const double width = bounds().size.width, height = bounds().size.height, scale = contentScaleFactor();
    // The two extra texels leave a border of one on each side: a view of 320 x 480 at scale 2 gets
    // 642 x 962.
    const int textureWidth = static_cast<int>(width * scale) + 2,
              textureHeight = static_cast<int>(height * scale) + 2;
    // Texture columns run down the screen and rows from its right to its left (the model's x and y),
    // so the upright picture is laid in turned; the image's own orientation is applied by drawImage.
    auto turned =
        platform::BitmapContext::render(textureWidth, textureHeight, [&](platform::BitmapContext& context) {
            // A point (x, y) goes to column 1 + y * (textureWidth - 2) / height and row
            // textureHeight - 1 - x * (textureHeight - 2) / width. At 642 x 962 the upper left
            // corner (0, 0) lands on (1, 961) and the lower right (320, 480) on (641, 1).
            context.concatenate(
                { 0, -(textureHeight - 2) / width, (textureWidth - 2) / height, 0, 1, textureHeight - 1.0 });
            context.drawImage(image, { { 0, 0 }, { width, height } });
        });
    if (!turned) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    platform::TextureCache::uploadRGBA(textureWidth, textureHeight, turned->bitmap().pixels());
    setTextureParams();
    return texture;
}

// The bounds may have changed since the framebuffer was made, and drawing into one of the old size
// would be stretched. Nothing is rebuilt while the rounded pixel size still matches.
void GLPreviewView::fitFramebufferToBounds() {
    const int width = static_cast<int>(std::lround(bounds().size.width * contentScaleFactor()));
    const int height = static_cast<int>(std::lround(bounds().size.height * contentScaleFactor()));
    if (width == drawableWidth() && height == drawableHeight()) return;
    destroyFramebuffer();
    createFramebuffer();
}

void GLPreviewView::updateWithUIImage(const std::shared_ptr<platform::Image>& image, float w, float h) {
    if (!m_context || !image || !m_context->makeCurrent()) return;
    fitFramebufferToBounds();
    m_currentWidth = w;
    m_currentHeight = h;
    // Images are compared by pointer, so repeated calls with the same object, as while its corners
    // are edited, skip the costly rendering and upload.
    if (image != m_currentUIImage) {
        const GLuint texture = createTextureFromUIImage(*image);
        if (!texture) {
            m_context->clearCurrent();
            return;
        }
        // The old texture goes only after the new one exists, so a failed rendering keeps the
        // earlier still and its image together.
        if (m_stillTexture) glDeleteTextures(1, &m_stillTexture);
        m_stillTexture = texture;
        m_currentUIImage = image;
    }
    m_currentTexture = m_stillTexture;
    drawVideoFrame(m_currentTexture, w, h);
    m_context->clearCurrent();
}

// The view keeps only a weak pointer, so the caller must hold the controller; once it is gone, the
// next call makes another. While it lives, drawVideoFrame may show the magnifier.
std::shared_ptr<GLPreviewViewController> GLPreviewView::viewController() {
    auto controller = m_dummyViewController.lock();
    if (!controller) {
        controller = std::make_shared<GLPreviewViewController>();
        controller->setView(shared_from_this());
        controller->setTitle(platform::localized("Manual Crop"));
        m_dummyViewController = controller;
    }
    return controller;
}

// Maps linearly from m_visibleArea, which must not be empty. Here x runs across the view, unlike
// the x of the crop corners. With an area starting at -100 and 1280 wide in a view of 320, x = 540
// gives 640 / 1280 * 320 = 160, the middle.
float GLPreviewView::viewXfromModelX(float x) const {
    return static_cast<float>((x - m_visibleArea.origin.x) / m_visibleArea.size.width * bounds().size.width);
}

float GLPreviewView::viewYfromModelY(float y) const {
    return static_cast<float>((y - m_visibleArea.origin.y) / m_visibleArea.size.height *
                              bounds().size.height);
}

void GLPreviewView::update() {
    // The queued block holds the view weakly, so a pending redraw neither keeps it alive nor
    // touches it after its end. The state is tested when the block runs, not when it is queued.
    std::weak_ptr<View> weak = weak_from_this();
    platform::DispatchQueue::main().async([weak] {
        auto view = std::static_pointer_cast<GLPreviewView>(weak.lock());
        if (!view || !view->m_context || !view->m_currentTexture || view->m_currentWidth == 0 ||
            view->m_currentHeight == 0 || !view->m_context->makeCurrent()) {
            return;
        }
        view->drawVideoFrame(view->m_currentTexture, view->m_currentWidth, view->m_currentHeight);
        view->m_context->clearCurrent();
    });
}

// Paints from back to front: the ground, the picture or its cropped part, the outline, the
// magnifier, and then presents. w and h are the model's size, not the texture's. The caller makes
// the context current, with texture unit 0 active.
void GLPreviewView::drawVideoFrame(GLuint texture, float w, float h) {
    bindFramebuffer();
    glViewport(0, 0, drawableWidth(), drawableHeight());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, texture);
    setTextureParams();
    // The model's y runs across the view and its x down it: the fit keeps h : w as the view shows it.
    float sx = 1, sy = 1;
    if (m_useAspectFit) {
        const float across = static_cast<float>(drawableWidth()), down = static_cast<float>(drawableHeight());
        // The side that touches the view's edges is exactly 1: touches at that edge reach the model's edge.
        if (across * w <= down * h)
            sy = w * across / (h * down);
        else
            sx = h * down / (w * across);
    }
    // Kept for filledViewPoint, so touches are undone with the same fit that the last drawing
    // used.
    m_fitX = sx;
    m_fitY = sy;
    auto clip = [&](float x, float y, float* out) {
        // Model (0, 0) becomes (sx, sy), the upper right of the picture, and (w, h) becomes the
        // lower left.
        out[0] = sx * (1 - 2 * y / h);
        out[1] = sy * (1 - 2 * x / w);
    };
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    const GLfloat whole[] = { -sx, -sy, sx, -sy, -sx, sy, sx, sy };
    const GLfloat wholeTexture[] = { 1, 1, 1, 0, 0, 1, 0, 0 };
    // Fetched once, so the whole drawing uses one quadrilateral even when setCorners puts in
    // another.
    const auto quad = corners();
    const bool cropped = quad && m_cropEdges != 0;
    const bool outlined = cropped && !m_skipBackground;
    auto drawStrip = [&](GLuint program, const GLfloat* vertices, const GLfloat* coordinates) {
        if (!program) return;
        glUseProgram(program);
        // The vertices are read straight from memory during glDrawArrays, so local arrays are
        // enough as long as no buffer object is bound.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    // Fast tablets blur the ground around the page in the viewfinder.
    const bool blur = !m_handleTouch && m_shader[7] && Device::isIPad3OrBetter();
    if (outlined && blur) {
        glUseProgram(m_shader[7]);
        // The blur's image height is w because model x runs down the screen.
        glUniform1f(m_blurImageHeightLoc, w);
        drawStrip(m_shader[7], whole, wholeTexture);
    } else if (outlined) {
        drawStrip(m_shader[6], whole, wholeTexture);
    }
    // Colour wins over whitening, and whitening counts only from 2. drawMagnifier makes the same
    // choice among the masked programs, so the two must change together.
    const GLuint imageProgram = m_color ? m_shader[1] : m_whiten >= 2 ? m_shader[4] : m_shader[0];
    if (cropped) {
        const std::array<std::shared_ptr<Npoint>, 4> strip{ quad->blCorner(), quad->brCorner(),
                                                            quad->tlCorner(), quad->trCorner() };
        GLfloat vertices[8], coordinates[8];
        for (int i = 0; i < 4; ++i) {
            // Position and texture coordinate come from the same model point, so the crop is a
            // window onto the picture in its place; it is not straightened. The strip needs the
            // order bl, br, tl, tr to cover the quadrilateral with two triangles.
            clip(strip[i]->x(), strip[i]->y(), vertices + 2 * i);
            coordinates[2 * i] = strip[i]->x() / w;
            coordinates[2 * i + 1] = strip[i]->y() / h;
        }
        drawStrip(imageProgram, vertices, coordinates);
        // Sides, then the lines joining the midpoints of opposite sides.
        const auto& bl = *quad->blCorner();
        const auto& br = *quad->brCorner();
        const auto& tl = *quad->tlCorner();
        const auto& tr = *quad->trCorner();
        auto mid = [](const Npoint& a, const Npoint& b) {
            return std::array<float, 2>{ (a.x() + b.x()) / 2.0f, (a.y() + b.y()) / 2.0f };
        };
        // Each pair is one line, so twelve points give four sides and two midlines. The first four
        // entries must remain the four different corners, because the GL_POINTS call draws just
        // those as the corner marks.
        const std::array<std::array<float, 2>, 12> points{ { { float(bl.x()), float(bl.y()) },
                                                             { float(br.x()), float(br.y()) },
                                                             { float(tr.x()), float(tr.y()) },
                                                             { float(tl.x()), float(tl.y()) },
                                                             { float(tl.x()), float(tl.y()) },
                                                             { float(bl.x()), float(bl.y()) },
                                                             { float(tr.x()), float(tr.y()) },
                                                             { float(br.x()), float(br.y()) },
                                                             mid(tl, bl),
                                                             mid(tr, br),
                                                             mid(tl, tr),
                                                             mid(bl, br) } };
        GLfloat lines[24];
        for (int i = 0; i < 12; ++i) clip(points[i][0], points[i][1], lines + 2 * i);
        if (outlined && m_shader[8]) {
            glUseProgram(m_shader[8]);
            // The outline program has no texture coordinates, so their array is off for these
            // calls. It is switched on again because the magnifier relies on it.
            glDisableVertexAttribArray(1);
            glLineWidth(2.0f);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, lines);
            glDrawArrays(GL_LINES, 0, 12);
            glDrawArrays(GL_POINTS, 0, 4);
            glEnableVertexAttribArray(1);
        }
    } else {
        drawStrip(imageProgram, whole, wholeTexture);
    }
    // Only the crop editor has a hosting controller, so the viewfinder never shows the magnifier.
    if (m_magnifierShow && !m_dummyViewController.expired()) drawMagnifier(texture);
    present();
}

void GLPreviewView::createGestures() {
    auto pan = std::make_shared<platform::PanGestureRecognizer>();
    pan->addTarget(this, [this](platform::GestureRecognizer& r) { dragged(r); });
    pan->setDelaysTouchesBegan(true);
    auto rotator = std::make_shared<platform::RotationGestureRecognizer>();
    rotator->addTarget(this, [this](platform::GestureRecognizer& r) { rotated(r); });
    auto tapper = std::make_shared<platform::TapGestureRecognizer>();
    tapper->setNumberOfTapsRequired(2);
    tapper->addTarget(this, [this](platform::GestureRecognizer&) { tapped(); });
    // The rotation waits until the double tap has failed, so a double tap is not taken for the
    // start of a turn.
    rotator->requireGestureRecognizerToFail(tapper);
    // This pointer shares ownership with the view but points at its delegate side.
    const std::shared_ptr<platform::GestureRecognizerDelegate> self(shared_from_this(), this);
    for (const auto& recognizer :
         std::initializer_list<std::shared_ptr<platform::GestureRecognizer>>{ pan, rotator, tapper }) {
        recognizer->setDelegate(self);
        addGestureRecognizer(recognizer);
    }
    m_recognizer = pan;
    m_rotator = rotator;
    m_tapper = tapper;
    m_magnifierShow = false;
    m_magnifierPosition = m_magnifierMaskPosition = {};
    m_dragDelay = 0;
    auto crosshair = crosshairImage();
    // The crosshair passes through the same turning as a still, so drawMagnifier can draw it with
    // the turned coordinates.
    m_magnifierTexture = createTextureFromUIImage(*crosshair);
    m_magnifierWidth = static_cast<float>(crosshair->size().width);
    m_magnifierHeight = static_cast<float>(crosshair->size().height);
}

// While a rotation is under way the drag and the double tap may not begin, so the corners stay put
// under turning fingers. The rotation itself may begin whenever touches are handled.
bool GLPreviewView::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) {
    if (!m_handleTouch) return false;
    if (&recognizer == m_rotator.get()) return true;
    const auto rotation = m_rotator ? m_rotator->state() : platform::GestureRecognizer::State::Possible;
    return rotation != platform::GestureRecognizer::State::Began &&
           rotation != platform::GestureRecognizer::State::Changed;
}

// Undoes the aspect fit, so the picture's edges become the view's edges. With m_fitX = 0.9375 in a
// view 320 wide, a touch at x = 10 has cx = -0.9375 and gives 0. Touches in the empty margin are
// clamped to the nearest edge. The bounds must not be empty.
platform::Point GLPreviewView::filledViewPoint(platform::Point viewPoint) const {
    const double width = bounds().size.width, height = bounds().size.height;
    const double sx = m_fitX, sy = m_fitY;
    // Clip coordinates of the touch, unscaled by the aspect fit, back in view points.
    const double cx = 2 * viewPoint.x / width - 1, cy = 1 - 2 * viewPoint.y / height;
    return { std::clamp(width * (cx / sx + 1) / 2, 0.0, width),
             std::clamp(height * (1 - cy / sy) / 2, 0.0, height) };
}

// In a view of 320 x 480 with a model of 1600 x 1000 and no fit margin, a touch at (80, 120) gives
// x = 120 * 1600 / 480 = 400 and y = 1000 - 80 * 1000 / 320 = 750. Corners are whole pixels, hence
// the truncation.
platform::Point GLPreviewView::modelPointFromView(platform::Point viewPoint) const {
    const platform::Point filled = filledViewPoint(viewPoint);
    return { std::trunc(filled.y * m_currentWidth / bounds().size.height),
             std::trunc(m_currentHeight - filled.x * m_currentHeight / bounds().size.width) };
}

// Runs one drag from start to end. With a crop present it moves corners through CornerEditor;
// without one it draws a new rectangle from the first touch, and m_drawingNewQuad carries that
// choice through the later calls. Touches with more than one finger are ignored.
void GLPreviewView::dragged(platform::GestureRecognizer& recognizer) {
    using State = platform::GestureRecognizer::State;
    if (recognizer.numberOfTouches() > 1 || !hasImage()) return;
    const platform::Point touch = recognizer.locationInView(this);
    const platform::Point model = modelPointFromView(touch);
    const int x = static_cast<int>(model.x), y = static_cast<int>(model.y);
    auto quad = corners();
    if (recognizer.state() == State::Began) {
        // Each drag grabs the corner nearest to its own finger.
        m_draggingCorner = nullptr;
        if (m_cropEdges == 0) {
            quad = nullptr;
            setCorners(nullptr);
            m_cropEdges = 1;
        }
        if (quad) {
            // longPress starts the delay only when the magnifier is shown and the count is 0, so
            // both are set before the call.
            m_magnifierShow = true;
            m_dragDelay = 0;
            longPress();
            if (m_drawingNewQuad) m_magnifierShow = false;
        } else {
            auto fresh = std::make_shared<Tetragon>();
            // The first touch fixes tl, and later moves set the far x and y, so br follows the
            // finger and the sides stay parallel to the axes.
            fresh->tlCorner()->setX(x);
            fresh->blCorner()->setX(x);
            fresh->tlCorner()->setY(y);
            fresh->trCorner()->setY(y);
            setCorners(fresh);
            m_drawingNewQuad = true;
            m_magnifierShow = false;
        }
        KES_LOG("Drag began");
    } else if (recognizer.state() == State::Ended || recognizer.state() == State::Cancelled) {
        // A drag the system cancels ends where the finger was, as one that lifts does.
        KES_LOG("Drag end");
        m_draggingCorner = nullptr;
        if (m_drawingNewQuad && quad) {
            m_drawingNewQuad = false;
            // The rectangle was drawn from its first touch in any direction: put its corners in order.
            int top = quad->tlCorner()->y(), bottom = quad->brCorner()->y();
            int left = quad->tlCorner()->x(), right = quad->trCorner()->x();
            if (top > bottom) std::swap(top, bottom);
            if (left > right) std::swap(left, right);
            auto ordered = std::make_shared<Tetragon>();
            ordered->setTlCorner(Npoint::pointWithX(left, top));
            ordered->setTrCorner(Npoint::pointWithX(right, top));
            ordered->setBlCorner(Npoint::pointWithX(left, bottom));
            ordered->setBrCorner(Npoint::pointWithX(right, bottom));
            setCorners(ordered);
        } else {
            m_magnifierShow = false;
        }
    } else if (m_drawingNewQuad && quad) {
        quad->trCorner()->setX(x);
        quad->brCorner()->setX(x);
        quad->blCorner()->setY(y);
        quad->brCorner()->setY(y);
    } else if (quad) {
        // The magnifier sits diagonally inwards from the held corner.
        const float halfWidth = m_magnifierWidth / 2, halfHeight = m_magnifierHeight / 2;
        platform::Point offset;
        // Corners are compared by pointer, so one held from a replaced quadrilateral matches none
        // and is dropped. tl shows at the upper right of the screen, because the model is turned,
        // and its inward offset is therefore left and down.
        if (m_draggingCorner == quad->tlCorner())
            offset = { -halfWidth, halfHeight };
        else if (m_draggingCorner == quad->trCorner())
            offset = { -halfWidth, -halfHeight };
        else if (m_draggingCorner == quad->blCorner())
            offset = { halfWidth, halfHeight };
        else if (m_draggingCorner == quad->brCorner())
            offset = { halfWidth, -halfHeight };
        else
            m_draggingCorner = nullptr;
        // With no corner held the delay is dropped and the move grabs one at once. With a corner
        // held, a delay of 35 swallows 34 moves, without a redraw, and lets the 35th through.
        if (!m_draggingCorner) {
            m_dragDelay = 0;
        } else if (m_dragDelay > 0 && --m_dragDelay > 0) {
            return;
        }
        const platform::Point filled = filledViewPoint(touch);
        // The first position says which part of the picture to enlarge, so it has the fit removed.
        // The second says where the magnifier sits on the screen, so it keeps the raw touch.
        m_magnifierPosition = { std::trunc(filled.x), std::trunc(filled.y) };
        m_magnifierMaskPosition = { std::trunc(touch.x + offset.x), std::trunc(touch.y + offset.y) };
        // This changes the quadrilateral in place and may answer another corner than the one
        // passed in, so the result must be kept for the next move.
        m_draggingCorner = CornerEditor::moveCorners(*quad, Npoint(x, y), m_draggingCorner);
    }
    update();
}

void GLPreviewView::longPress() {
    if (!hasImage()) return;
    if (!m_magnifierShow) {
        m_dragDelay = 0;
        return;
    }
    if (m_dragDelay == 0) {
        m_dragDelay = 35;
        KES_LOG("Long press");
    }
}

void GLPreviewView::tapped() {
    if (!hasImage()) return;
    KES_LOG("Tapped");
    // Without a crop a double tap changes nothing. With one, it removes the crop and shows the
    // whole picture, and the next drag draws a new rectangle.
    if (!corners()) return;
    m_cropEdges = 0;
    setCorners(nullptr);
    update();
}

void GLPreviewView::rotated(platform::GestureRecognizer& recognizer) {
    using State = platform::GestureRecognizer::State;
    const double rotation = static_cast<platform::RotationGestureRecognizer&>(recognizer).rotation();
    switch (recognizer.state()) {
        case State::Began:
            m_rotationStart = transform();
            // The drag is switched off so that the turning fingers cannot move a corner as well.
            m_recognizer->setEnabled(false);
            m_magnifierShow = false;
            break;
        case State::Changed:
            m_rotationDegrees = static_cast<float>(rotation / M_PI * 180);
            // The view turns a little less than the fingers; the full turn is what is reported.
            setTransform(
                platform::AffineTransform::rotation(rotation * 55 * M_PI / 180).concat(m_rotationStart));
            break;
        case State::Ended:
            // The starting transform is put back before the delegate is told, so the delegate
            // finds the view unturned and receives the angle separately.
            setTransform(m_rotationStart);
            if (auto delegate = m_delegate.lock()) delegate->glRotation(m_rotationDegrees, m_rotationStart);
            m_recognizer->setEnabled(true);
            break;
        default:
            m_rotationStart = transform();
            break;
    }
}

// Draws an enlarged, round piece of the picture and the crosshair over it. It relies on
// drawVideoFrame having enabled attributes 0 and 1 and left the picture bound on unit 0.
void GLPreviewView::drawMagnifier(GLuint texture) {
    // The mask is made at the first use and kept until the view is destroyed.
    if (!m_magnifierMask) {
        // Red is what the mask program multiplies by: white inside the circle, black outside.
        std::vector<std::uint8_t> pixels(128 * 512, 0);
        // 128 rows of 512 bytes are 128 x 128 pixels of four bytes; every fourth byte is alpha,
        // made opaque before the circle is drawn.
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        if (auto context = platform::BitmapContext::create(128, 128, 512, pixels.data(),
                                                           platform::BitmapContext::Format::RGBA)) {
            context->fillEllipse({ { 0, 0 }, { 128, 128 } }, { 1, 1, 1, 1 });
        }
        glActiveTexture(GL_TEXTURE1);
        glGenTextures(1, &m_magnifierMask);
        glBindTexture(GL_TEXTURE_2D, m_magnifierMask);
        platform::TextureCache::uploadRGBA(128, 128, pixels.data());
        setTextureParams();
        // Unit 0 has to be active again, because the other binding code assumes it and would
        // otherwise replace the mask.
        glActiveTexture(GL_TEXTURE0);
        KES_LOG("Mask created: %d", static_cast<int>(m_magnifierMask));
    }
    const float width = static_cast<float>(bounds().size.width),
                height = static_cast<float>(bounds().size.height);
    const float mx = static_cast<float>(m_magnifierPosition.x),
                my = static_cast<float>(m_magnifierPosition.y);
    const float cx = 2 * static_cast<float>(m_magnifierMaskPosition.x) / width - 1;
    const float cy = 1 - 2 * static_cast<float>(m_magnifierMaskPosition.y) / height;
    // Clip space is 2 wide, so this is half the magnifier's width in clip units: 96 points in a
    // view of 320 give 0.3 to each side.
    const float hx = m_magnifierWidth / width, hy = m_magnifierHeight / height;
    const GLfloat square[] = { cx - hx, cy - hy, cx + hx, cy - hy, cx - hx, cy + hy, cx + hx, cy + hy };
    // The region of half the magnifier's size around the touch, enlarged twice.
    const float s0 = my / height - m_magnifierHeight / (4 * height),
                s1 = my / height + m_magnifierHeight / (4 * height);
    const float t0 = 1 - mx / width - m_magnifierWidth / (4 * width),
                t1 = 1 - mx / width + m_magnifierWidth / (4 * width);
    const GLfloat region[] = { s1, t1, s1, t0, s0, t1, s0, t0 };
    const GLfloat unit[] = { 1, 1, 1, 0, 0, 1, 0, 0 };
    const GLuint program = m_color ? m_shader[3] : m_whiten >= 2 ? m_shader[5] : m_shader[2];
    glEnable(GL_BLEND);
    // The source factor is GL_ONE because the colours are already multiplied by alpha; multiplying
    // again would darken partly transparent edges.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (program) {
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_magnifierMask);
        glActiveTexture(GL_TEXTURE0);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, square);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, region);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, unit);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // Attribute 2 pointed at a local array, so it is switched off before that array goes out
        // of scope and later draws cannot read from it.
        glDisableVertexAttribArray(2);
    }
    // The plain colour program keeps the crosshair red whatever look the picture has. The
    // picture's texture is bound again afterwards, so unit 0 is left as it was found.
    if (m_shader[1] && m_magnifierTexture) {
        glUseProgram(m_shader[1]);
        glBindTexture(GL_TEXTURE_2D, m_magnifierTexture);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, square);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, unit);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    // Blending is on only for the magnifier, so the next frame's picture is drawn without it.
    glDisable(GL_BLEND);
}

}  // namespace folivan

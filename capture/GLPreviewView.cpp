#include "capture/GLPreviewView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/gl/GLShader.h"
#include "platform/graphics/BitmapContext.h"

namespace folivan {

namespace {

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

}  // namespace

GLPreviewView::~GLPreviewView() {
    if (!m_context || !m_context->makeCurrent()) return;
    if (m_slowTexture) glDeleteTextures(1, &m_slowTexture);
    if (m_stillTexture) glDeleteTextures(1, &m_stillTexture);
    for (GLuint program : m_shader) {
        if (program) glDeleteProgram(program);
    }
    m_textureCache.reset();
    destroyFramebuffer();
    m_context->clearCurrent();
}

bool GLPreviewView::createContext() {
    m_context = platform::GLContext::create();
    if (!m_context || !m_context->makeCurrent() || !createFramebuffer()) {
        platform::Console::write("failed to create opengl context");
        m_context.reset();
        return false;
    }
    for (size_t index = 0; index < kProgramMacros.size(); ++index)
        loadProgram(&m_shader[index], kProgramMacros[index]);
    int error = 0;
    m_textureCache = platform::TextureCache::create(&error);
    if (!m_textureCache)
        platform::Console::write("Error at CVOpenGLESTextureCacheCreate " + std::to_string(error));
    m_cropEdges = 2;
    m_color = false;
    m_whiten = 0;
    m_sharpen = true;
    m_useAspectFit = false;
    m_context->clearCurrent();
    return true;
}

bool GLPreviewView::loadProgram(GLuint* slot, const std::vector<std::string>& macros) {
    const auto source = platform::GLShader::readSource(platform::GLShader::resourcePath("MegaShader"));
    *slot = glCreateProgram();
    std::string header;
    for (const auto& macro : macros) header += "#define " + macro + "\n";
    header += "#define LONG_DISPLAY\n";
    GLuint vertex = source ? platform::GLShader::compile(GL_VERTEX_SHADER,
                                                         { "#define VERTEX_SHADER\n" + header, *source })
                           : 0;
    GLuint fragment = source ? platform::GLShader::compile(GL_FRAGMENT_SHADER,
                                                           { "#define FRAGMENT_SHADER\n" + header, *source })
                             : 0;
    if (vertex) glAttachShader(*slot, vertex);
    if (fragment) glAttachShader(*slot, fragment);
    glBindAttribLocation(*slot, 0, "position");
    if (!contains(macros, "NOTEXTURE")) glBindAttribLocation(*slot, 1, "textureCoordinateIn");
    if (contains(macros, "MASK")) glBindAttribLocation(*slot, 2, "maskCoordinateIn");
    const bool linked = vertex && fragment && platform::GLShader::link(*slot);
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
        m_currentTexture = m_slowTexture;
        m_currentWidth = image->width;
        m_currentHeight = image->height;
        drawVideoFrame(m_slowTexture, image->width, image->height);
    }
    m_context->clearCurrent();
}

GLuint GLPreviewView::createTextureFromUIImage(const platform::Image& image) {
    const double width = bounds().size.width, height = bounds().size.height;
    const int textureWidth = static_cast<int>(width) + 2, textureHeight = static_cast<int>(height) + 2;
    // Texture columns run down the screen and rows from its right to its left (the model's x and y),
    // so the upright picture is laid in turned; the image's own orientation is applied by drawImage.
    auto turned =
        platform::BitmapContext::render(textureWidth, textureHeight, [&](platform::BitmapContext& context) {
            context.concatenate(
                { 0, -(textureHeight - 2) / width, (textureWidth - 2) / height, 0, 1, textureHeight - 1.0 });
            context.drawImage(image, { { 0, 0 }, { width, height } });
        });
    if (!turned) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    platform::TextureCache::uploadRGBA(textureWidth, textureHeight, turned->bitmap().pixels());
    return texture;
}

void GLPreviewView::updateWithUIImage(const std::shared_ptr<platform::Image>& image, float w, float h) {
    if (!m_context || !image || !m_context->makeCurrent()) return;
    m_currentWidth = w;
    m_currentHeight = h;
    if (image != m_currentUIImage) {
        const GLuint texture = createTextureFromUIImage(*image);
        if (!texture) {
            m_context->clearCurrent();
            return;
        }
        if (m_stillTexture) glDeleteTextures(1, &m_stillTexture);
        m_stillTexture = texture;
        m_currentUIImage = image;
    }
    m_currentTexture = m_stillTexture;
    drawVideoFrame(m_currentTexture, w, h);
    m_context->clearCurrent();
}

std::shared_ptr<GLPreviewViewController> GLPreviewView::viewController() {
    if (!m_dummyViewController) {
        m_dummyViewController = std::make_shared<GLPreviewViewController>();
        m_dummyViewController->setView(shared_from_this());
        m_dummyViewController->setTitle(platform::localized("Manual Crop"));
    }
    return m_dummyViewController;
}

void GLPreviewView::update() {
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

void GLPreviewView::drawVideoFrame(GLuint texture, float w, float h) {
    bindFramebuffer();
    glViewport(0, 0, drawableWidth(), drawableHeight());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const float aspect = m_useAspectFit ? w / h : 1.0f;
    const float sx = aspect > 1 ? 1 / aspect : 1;
    const float sy = aspect < 1 ? aspect : 1;
    auto clip = [&](float x, float y, float* out) {
        out[0] = sx * (1 - 2 * y / h);
        out[1] = sy * (1 - 2 * x / w);
    };
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    const GLfloat whole[] = { -sx, -sy, sx, -sy, -sx, sy, sx, sy };
    const GLfloat wholeTexture[] = { 1, 1, 1, 0, 0, 1, 0, 0 };
    const auto quad = corners();
    const bool outlined = quad && m_cropEdges != 0;
    auto drawStrip = [&](GLuint program, const GLfloat* vertices, const GLfloat* coordinates) {
        if (!program) return;
        glUseProgram(program);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    if (outlined) drawStrip(m_shader[6], whole, wholeTexture);
    const GLuint imageProgram = m_color ? m_shader[1] : m_whiten >= 2 ? m_shader[4] : m_shader[0];
    if (outlined) {
        const std::array<std::shared_ptr<Npoint>, 4> strip{ quad->blCorner(), quad->brCorner(),
                                                            quad->tlCorner(), quad->trCorner() };
        GLfloat vertices[8], coordinates[8];
        for (int i = 0; i < 4; ++i) {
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
        if (m_shader[8]) {
            glUseProgram(m_shader[8]);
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
    present();
}

}  // namespace folivan

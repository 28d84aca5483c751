#include "imaging/OpenGLTextureMapper.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "core/Log.h"
#include "core/Settings.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/gl/GLErrors.h"
#include "platform/gl/GLFramebuffer.h"
#include "platform/gl/GLRenderbuffer.h"
#include "platform/gl/GLShader.h"
#include "platform/gl/GLTexture.h"
#include "platform/gl/GLThread.h"

namespace folivan {
namespace {

// The warp shares the page processing's low priority, so the camera and the screens stay responsive.
constexpr double kGLThreadPriority = 0.2;

// One triangle over half the viewport: its top-left, top-right and bottom-left corners.
constexpr GLfloat kPositions[] = { 0, 0, 1, 0, 0, 1 };
// The orthographic projection of the unit square, row by row; GL reads it as columns, so the shader
// multiplies from the right.
constexpr GLfloat kProjection[] = { 2, 0, 0, -1, 0, 2, 0, -1, 0, 0, -1, -0.0f, 0, 0, 0, 1 };

// Every tile draws from one texture of the largest side, kept from tile to tile and page to page: making
// one costs more than drawing a tile. Texture coordinates are fractions of a power-of-two side, so the
// side scales them exactly and every side samples the same texels with the same weights.
constexpr int kTextureSide = OpenGLTextureMapper::kMaxTileSide;

constexpr int kPixelsPerFragment = OpenGLTextureMapper::kPixelsPerFragment;
constexpr int kTargetWidth = kTextureSide / kPixelsPerFragment;

// Rows of a tile read back at a time where they go through a buffer: 64 rows of the widest tile are
// 256 KB.
constexpr int kReadBackRows = 64;
// Bytes of a target's pixel: the four output pixels its fragment draws.
constexpr int kFragmentBytes = 4 * kPixelsPerFragment;

// Truncates a source coordinate to whole pixels. Clamped first so that truncation cannot overflow; the
// clamp changes none of the box's limits, which are clamped to the image anyway.
int truncated(double value, int size) { return static_cast<int>(std::clamp(value, -1.0, size + 1.0)); }

// Perspective weights of the tile's corners (tl, tr, bl, br): interpolating (s w, t w, w) linearly and
// dividing by w reproduces the projective map through the four corners exactly, where plain linear
// interpolation would bend the page's straight lines at every tile seam. A degenerate or folded
// quadrilateral has no such map and keeps plain linear interpolation.
std::array<double, 4> perspectiveWeights(const std::array<platform::Point, 4>& p) {
    const platform::Point &tl = p[0], &tr = p[1], &bl = p[2], &br = p[3];
    double dx1 = tr.x - br.x, dx2 = bl.x - br.x, dy1 = tr.y - br.y, dy2 = bl.y - br.y;
    double sx = tl.x - tr.x + br.x - bl.x, sy = tl.y - tr.y + br.y - bl.y;
    double determinant = dx1 * dy2 - dx2 * dy1;
    std::array<double, 4> linear = { 1, 1, 1, 1 };
    if (determinant == 0) return linear;
    double g = (sx * dy2 - dx2 * sy) / determinant, h = (dx1 * sy - sx * dy1) / determinant;
    std::array<double, 4> weights = { 1, 1 + g, 1 + h, 1 + g + h };
    for (double w : weights) {
        if (!std::isfinite(w) || w <= 0) return linear;
    }
    return weights;
}

// A tile's corners as the drawing interpolates them, (s w, t w, w) in fractions of the texture's side:
// top-left, top-right, bottom-left, bottom-right.
using TileCorners = std::array<std::array<double, 3>, 4>;

// Whether every sample of the tile lies a texel or more inside the texture, so that no tap of the filter
// reaches past an edge. The samples lie in the quadrilateral the interpolation spans: the top-left,
// top-right and bottom-left corners and the bottom-right one that those three extend to (the given one
// where the weights are perspective).
bool samplesInside(const TileCorners& corners) {
    const auto &tl = corners[0], &tr = corners[1], &bl = corners[2];
    const std::array<double, 3> br = { tr[0] + bl[0] - tl[0], tr[1] + bl[1] - tl[1], tr[2] + bl[2] - tl[2] };
    constexpr double kLow = 1.0 / kTextureSide, kHigh = 1 - 2.0 / kTextureSide;
    for (const auto* corner : { &tl, &tr, &bl, &br }) {
        const auto& [sw, tw, w] = *corner;
        const double s = sw / w, t = tw / w;
        if (!(w > 0 && s >= kLow && s <= kHigh && t >= kLow && t <= kHigh)) return false;
    }
    return true;
}

// A margin in source pixels as fractions of the outline's width and height (its mean sides), each at most
// a quarter, so that a tiny outline still has a middle.
platform::Point insetFractions(const Tetragon& outline, double margin) {
    auto length = [](const Npoint& a, const Npoint& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    const Npoint &tl = *outline.tlCorner(), &tr = *outline.trCorner(), &bl = *outline.blCorner(),
                 &br = *outline.brCorner();
    const double width = (length(tl, tr) + length(bl, br)) / 2,
                 height = (length(tl, bl) + length(tr, br)) / 2;
    auto fraction = [margin](double side) { return side > 0 ? std::min(margin / side, 0.25) : 0.0; };
    return { fraction(width), fraction(height) };
}

}  // namespace

struct OpenGLTextureMapper::Tile {
    bool inPage{ false };
    // In output pixels.
    int x0{ 0 }, y0{ 0 }, width{ 0 }, height{ 0 };
    // Source positions of the tile's top-left, top-right, bottom-left and bottom-right corners.
    std::array<platform::Point, 4> positions{};
    bool finite{ false };
    // The source box the texture holds.
    int xs{ 0 }, xe{ 0 }, ys{ 0 }, ye{ 0 };
    int sourceWidth{ 0 }, sourceHeight{ 0 };

    int copiedColumns() const { return xe - xs + (xe != sourceWidth ? 1 : 0); }
    int copiedRows() const { return ye - ys + (ye != sourceHeight ? 1 : 0); }
    // The texels uploaded, from the texture's origin: the copied box and a border of zeros that the
    // filter's taps can reach. Inside the photo the box keeps one pixel of margin around the corners'
    // positions, so one column and one row of zeros beyond it are all that is ever sampled; a box at the
    // photo's right or bottom edge may be sampled beyond it, and is padded with zeros to the texture's edge.
    int uploadWidth() const {
        return xe == sourceWidth ? kTextureSide : std::min(kTextureSide, copiedColumns() + 1);
    }
    int uploadHeight() const {
        return ye == sourceHeight ? kTextureSide : std::min(kTextureSide, copiedRows() + 1);
    }
};

OpenGLTextureMapper::OpenGLTextureMapper()
    : m_glThread(platform::GLThread::create("OpenGLTextureMapper", kGLThreadPriority)) {
    // What every page needs is made with the warp, once: the program, the texture, the target, and the
    // renderer's own code for drawing with them, which it compiles at the first drawing (here of a pixel),
    // one for a texture that wraps at its edges and one for a texture that clamps.
    if (!m_glThread) return;
    m_glThread->sync([this] {
        if (!prepareTargets()) return;
        for (bool wraps : { true, false }) {
            m_texture->setWraps(wraps);
            if (!drawRectangle(1, 1, {})) return;
        }
        glFinish();
    });
    KES_LOG("The page warp is set up");
}

OpenGLTextureMapper::~OpenGLTextureMapper() {
    if (!m_glThread) return;
    m_glThread->sync([this] {
        if (m_glShader) glDeleteProgram(m_glShader);
        m_framebuffer.reset();
        m_texture.reset();
        m_target.reset();
    });
}

platform::Rect OpenGLTextureMapper::tileRect(int column, int row, int tilesPerSide) {
    float side = 1.0f / static_cast<float>(tilesPerSide);
    return { static_cast<float>(column) / static_cast<float>(tilesPerSide),
             static_cast<float>(row) / static_cast<float>(tilesPerSide), side, side };
}

int OpenGLTextureMapper::fittingTileCount(int minimum) const {
    if (!imagesUsable() || minimum < 1) return 0;
    for (int count = minimum; count <= kMaxTilesPerSide; count *= 2) {
        bool allFit = true;
        for (int column = 0; column < count && allFit; ++column) {
            for (int row = 0; row < count && allFit; ++row) {
                allFit = fitOf(planTile(tileRect(column, row, count))) == Fit::Fits;
            }
        }
        if (allFit) return count;
    }
    return 0;
}

bool OpenGLTextureMapper::mapRect(platform::Rect rect) {
    if (!imagesUsable()) {
        platform::Console::write("Page warp needs an RGBA source and output");
        return false;
    }
    Tile tile = planTile(rect);
    if (!reportFit(tile)) return false;
    if (tile.width == 0 || tile.height == 0) return true;
    if (!m_glThread) {
        platform::Console::write("Page warp has no GL context");
        return false;
    }
    bool drawn = false;
    m_glThread->sync([&] { drawn = drawTile(tile); });
    return drawn;
}

bool OpenGLTextureMapper::imagesUsable() const {
    auto usable = [](const kes_image_struct* image) {
        return image && image->data && image->pixelFormat == KES_PIXEL_RGBA && image->width > 0 &&
               image->height > 0 && image->bytesPerRow >= std::uint32_t(image->width) * 4 &&
               image->bytesPerRow % 4 == 0;
    };
    return usable(m_srcImage) && usable(m_docImage);
}

OpenGLTextureMapper::Tile OpenGLTextureMapper::planTile(platform::Rect rect) const {
    Tile tile;
    float x = static_cast<float>(rect.x()), y = static_cast<float>(rect.y());
    float w = static_cast<float>(rect.width()), h = static_cast<float>(rect.height());
    tile.inPage =
        std::isfinite(x + y + w + h) && x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= 1 && y + h <= 1;
    if (!tile.inPage) return tile;

    const float outputWidth = static_cast<float>(m_docImage->width);
    const float outputHeight = static_cast<float>(m_docImage->height);
    tile.x0 = static_cast<int>(x * outputWidth);
    tile.y0 = static_cast<int>(y * outputHeight);
    int x1 = static_cast<int>((x + w) * outputWidth), y1 = static_cast<int>((y + h) * outputHeight);
    tile.width = x1 - tile.x0;
    tile.height = y1 - tile.y0;

    float u0 = tile.x0 / outputWidth, u1 = x1 / outputWidth, v0 = tile.y0 / outputHeight,
          v1 = y1 / outputHeight;
    if (m_corners) {
        // The page's own fractions, kept clear of the outline by the margin: an affine change, so the tiles
        // still meet and follow the perspective as before.
        const platform::Point inset = insetFractions(*m_corners, m_outlineMargin);
        auto across = [&](float u) { return static_cast<float>(inset.x + u * (1 - 2 * inset.x)); };
        auto down = [&](float v) { return static_cast<float>(inset.y + v * (1 - 2 * inset.y)); };
        u0 = across(u0), u1 = across(u1), v0 = down(v0), v1 = down(v1);
        tile.positions = { m_corners->getTextureCoordForX(u0, v0), m_corners->getTextureCoordForX(u1, v0),
                           m_corners->getTextureCoordForX(u0, v1), m_corners->getTextureCoordForX(u1, v1) };
    }
    tile.finite = std::all_of(tile.positions.begin(), tile.positions.end(),
                              [](platform::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    if (!tile.finite) return tile;

    tile.sourceWidth = m_srcImage->width;
    tile.sourceHeight = m_srcImage->height;
    auto [minX, maxX] =
        std::minmax({ tile.positions[0].x, tile.positions[1].x, tile.positions[2].x, tile.positions[3].x });
    auto [minY, maxY] =
        std::minmax({ tile.positions[0].y, tile.positions[1].y, tile.positions[2].y, tile.positions[3].y });
    auto span = [](double low, double high, int size, int& start, int& end) {
        start = std::max(std::min(truncated(low, size), size) - 1, 0);
        int last = std::max(truncated(high, size), 0);
        end = last < size ? last + 1 : size;
    };
    span(minX, maxX, tile.sourceWidth, tile.xs, tile.xe);
    span(minY, maxY, tile.sourceHeight, tile.ys, tile.ye);
    return tile;
}

OpenGLTextureMapper::Fit OpenGLTextureMapper::fitOf(const Tile& tile) {
    if (!tile.inPage || tile.width < 0 || tile.height < 0) return Fit::OutsidePage;
    if (tile.width > kMaxTileSide || tile.height > kMaxTileSide) return Fit::RenderTooBig;
    if (!tile.finite) return Fit::NotFinite;
    if (tile.xe - tile.xs >= kMaxTileSide || tile.ye - tile.ys >= kMaxTileSide) return Fit::TextureTooBig;
    return Fit::Fits;
}

bool OpenGLTextureMapper::reportFit(const Tile& tile) {
    switch (fitOf(tile)) {
        case Fit::Fits:
            return true;
        case Fit::OutsidePage:
            platform::Console::write("render rectangle outside the page");
            return false;
        case Fit::RenderTooBig:
            platform::Console::write(
                platform::format("render rectangle size too big: %d x %d", tile.width, tile.height));
            return false;
        case Fit::NotFinite:
            platform::Console::write("texture rectangle undefined: the page outline is degenerate");
            return false;
        case Fit::TextureTooBig:
            platform::Console::write(platform::format("texture rectangle size too big: %d x %d",
                                                      tile.xe - tile.xs + 1, tile.ye - tile.ys + 1));
            return false;
    }
    return false;
}

bool OpenGLTextureMapper::uploadSourceBox(const Tile& tile) {
    // The box goes up straight from the photo's rows; the zeros beside and below it from a buffer of zeros.
    const int columns = tile.copiedColumns(), rows = tile.copiedRows();
    const int rightColumns = tile.uploadWidth() - columns, bottomRows = tile.uploadHeight() - rows;
    const size_t zeroBytes = size_t(std::max(rightColumns * tile.uploadHeight(), columns * bottomRows)) * 4;
    try {
        if (m_zeros.size() < zeroBytes) m_zeros.assign(zeroBytes, 0);
    } catch (const std::bad_alloc&) {
        platform::Console::write("Memory allocation failed(2).");
        return false;
    }
    const std::uint8_t* box =
        m_srcImage->data + size_t(tile.ys) * m_srcImage->bytesPerRow + size_t(tile.xs) * 4;
    if (!m_texture->replace(0, 0, columns, rows, box, int(m_srcImage->bytesPerRow / 4))) return false;
    if (rightColumns > 0 &&
        !m_texture->replace(columns, 0, rightColumns, tile.uploadHeight(), m_zeros.data()))
        return false;
    return bottomRows <= 0 || m_texture->replace(0, rows, columns, bottomRows, m_zeros.data());
}

bool OpenGLTextureMapper::drawTile(const Tile& tile) {
    if (!prepareTargets()) return false;
    if (!uploadSourceBox(tile)) {
        m_texture.reset();
        return false;
    }
    std::array<double, 4> weights = perspectiveWeights(tile.positions);
    TileCorners corners;
    for (size_t i = 0; i < 4; ++i) {
        double s = (tile.positions[i].x - tile.xs) / kTextureSide;
        double t = (tile.positions[i].y - tile.ys) / kTextureSide;
        corners[i] = { s * weights[i], t * weights[i], weights[i] };
    }
    // Where no tap leaves the texture, wrapping and clamping sample the same texels, and the renderer
    // filters a wrapping texture for less; a tile reaching the photo's edge or beyond it clamps.
    m_texture->setWraps(samplesInside(corners));
    // The rectangle drawn spans a whole number of fragments, four pixels each, and so may reach past the
    // tile's right edge; each of a fragment's pixels has the corners' values moved along the rows to its
    // own centre, 1.5 and 0.5 pixels either side of the fragment's. The triangle's corners lie at the
    // tile's top left and twice as far across and down.
    const int fragments = (tile.width + kPixelsPerFragment - 1) / kPixelsPerFragment;
    Coordinates coordinates;
    for (int pixel = 0; pixel < kPixelsPerFragment; ++pixel) {
        const double shift = pixel - (kPixelsPerFragment - 1) / 2.0;
        const double left = shift / tile.width,
                     right = (2 * fragments * kPixelsPerFragment + shift) / tile.width;
        for (size_t c = 0; c < 3; ++c) {
            // The corners' weights make the values affine over the tile, so three corners extend them
            // over the whole triangle.
            auto at = [&](double across, double down) {
                return static_cast<GLfloat>(corners[0][c] + (corners[1][c] - corners[0][c]) * across +
                                            (corners[2][c] - corners[0][c]) * down);
            };
            GLfloat* vertex = &coordinates[9 * size_t(pixel)];
            vertex[c] = at(left, 0);
            vertex[3 + c] = at(right, 0);
            vertex[6 + c] = at(left, 2);
        }
    }
    if (!drawRectangle(fragments, tile.height, coordinates)) return false;
    // Read-back row 0 is the tile's top row (the vertex at (0, 0) carries the top-left position), so the
    // rows land in the output in order. A target's pixel holds its fragment's four pixels as the output
    // lays them out, so the fragments wholly inside the tile are read straight into the output where its
    // rows are a whole number of target pixels long; the rest goes through a buffer.
    std::uint8_t* output = m_docImage->data + size_t(tile.y0) * m_docImage->bytesPerRow + size_t(tile.x0) * 4;
    int direct = 0;
    if (m_docImage->bytesPerRow % kFragmentBytes == 0) {
        direct = tile.width / kPixelsPerFragment;
        if (direct > 0 && !m_framebuffer->readWords(0, 0, direct, tile.height, output,
                                                    int(m_docImage->bytesPerRow / kFragmentBytes)))
            return false;
    }
    const int buffered = fragments - direct;
    if (buffered == 0) return true;
    const size_t skipped = size_t(direct) * kFragmentBytes;
    const size_t rowBytes = size_t(tile.width) * 4 - skipped;
    for (int first = 0; first < tile.height; first += kReadBackRows) {
        const int rows = std::min(kReadBackRows, tile.height - first);
        if (!m_framebuffer->readWords(direct, first, buffered, rows, m_strip.data(), 0)) return false;
        for (int row = 0; row < rows; ++row) {
            std::memcpy(output + size_t(first + row) * m_docImage->bytesPerRow + skipped,
                        m_strip.data() + size_t(row) * size_t(buffered) * kFragmentBytes, rowBytes);
        }
    }
    return true;
}

bool OpenGLTextureMapper::prepareTargets() {
    if (!prepareState()) return false;
    // Texels beyond a tile's upload are never sampled, so they are left unset, or as an earlier tile left
    // them.
    if (!m_texture) m_texture = std::make_unique<platform::GLTexture>(kTextureSide, kTextureSide, nullptr);
    if (!m_texture->isValid()) {
        m_texture.reset();
        return false;
    }
    // Each tile draws into the corner of a target of the largest side, a quarter of it wide as a fragment
    // draws four pixels: the viewport and the scissor alone place its fragments.
    if (!m_target)
        m_target = std::make_unique<platform::GLRenderbuffer>(GL_RGBA32UI, kTargetWidth, kTextureSide);
    if (!m_target->isValid()) {
        m_target.reset();
        return false;
    }
    m_strip.resize(size_t(kTargetWidth) * kReadBackRows * kFragmentBytes);
    if (!m_framebuffer || !m_framebuffer->isValid())
        m_framebuffer = std::make_unique<platform::GLFramebuffer>();
    return m_framebuffer->isValid() && m_framebuffer->attach(*m_target);
}

bool OpenGLTextureMapper::drawRectangle(int width, int height, const Coordinates& coordinates) {
    if (!prepareProgram()) return false;
    glViewport(0, 0, 2 * width, 2 * height);
    glScissor(0, 0, width, height);
    glUseProgram(m_glShader);
    glUniformMatrix4fv(m_projLoc, 1, GL_FALSE, kProjection);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kPositions);
    for (GLuint pixel = 0; pixel < kPixelsPerFragment; ++pixel)
        glVertexAttribPointer(1 + pixel, 3, GL_FLOAT, GL_FALSE, 0, &coordinates[9 * pixel]);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFlush();
    return platform::glSucceeded("drawing a page tile");
}

bool OpenGLTextureMapper::prepareState() {
    if (m_initOnce) return true;
    // GLES 2 has no fixed-function texturing to enable; textures are the program's business.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glEnableVertexAttribArray(0);
    for (GLuint pixel = 0; pixel < kPixelsPerFragment; ++pixel) glEnableVertexAttribArray(1 + pixel);
    m_initOnce = platform::glSucceeded("setting up the page warp");
    return m_initOnce;
}

bool OpenGLTextureMapper::prepareProgram() {
    bool glslProcess = Settings::GLSLProcess();
    if (m_glShader && m_oldGLSLSetting == glslProcess) return true;
    if (m_glShader) glDeleteProgram(m_glShader);
    m_glShader = 0;
    std::vector<std::string> macros;
    if (glslProcess) macros.push_back("SHARPEN");
    if (!loadVertexShader("process", &m_glShader, macros)) return false;
    m_projLoc = glGetUniformLocation(m_glShader, "projection");
    m_oldGLSLSetting = glslProcess;
    return platform::glSucceeded("finding the projection");
}

bool OpenGLTextureMapper::loadVertexShader(const std::string& name, GLuint* program,
                                           const std::vector<std::string>& macros) {
    *program = glCreateProgram();
    const std::string path = platform::GLShader::resourcePath(name);
    GLuint vertexShader = 0, fragmentShader = 0;
    if (!compileShader(&vertexShader, GL_VERTEX_SHADER, path, macros)) {
        platform::Console::write(platform::format("Failed to compile vertex shader %@", name));
    }
    if (!compileShader(&fragmentShader, GL_FRAGMENT_SHADER, path, macros)) {
        platform::Console::write(platform::format("Failed to compile fragment shader %@", name));
    }
    for (GLuint shader : { vertexShader, fragmentShader }) {
        if (shader) glAttachShader(*program, shader);
    }
    glBindAttribLocation(*program, 0, "inPosition");
    for (GLuint pixel = 0; pixel < kPixelsPerFragment; ++pixel)
        glBindAttribLocation(*program, 1 + pixel, ("inCoords" + std::to_string(pixel)).c_str());
    KES_LOG("Linking shader %@", name);
    bool linked = platform::glSucceeded("preparing the warp program") && platform::GLShader::link(*program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    if (!linked) {
        platform::Console::write(platform::format("Failed to link program: %d", *program));
        glDeleteProgram(*program);
        *program = 0;
        return false;
    }
    glUseProgram(*program);
    return platform::glSucceeded("using the warp program");
}

bool OpenGLTextureMapper::compileShader(GLuint* shader, GLenum type, const std::string& file,
                                        const std::vector<std::string>& macros) {
    std::vector<std::string> sources{ "#version 300 es\n", type == GL_VERTEX_SHADER
                                                               ? "#define VERTEX_SHADER\n"
                                                               : "#define FRAGMENT_SHADER\n" };
    for (const std::string& macro : macros) {
        sources.push_back(platform::format("#define %@\n", macro));
        KES_LOG("DEFINE: %s", macro);
    }
    std::optional<std::string> text = platform::GLShader::readSource(file);
    if (!text) {
        platform::Console::write(platform::format("Failed to load shader %@", file));
        return false;
    }
    sources.push_back(*text);
    KES_LOG("COUNT: %d", sources.size());
    *shader = platform::GLShader::compile(type, sources);
    return *shader != 0;
}

}  // namespace folivan

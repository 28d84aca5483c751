#pragma once
// Straightens a page on the GPU without a screen: fills an output record tile by tile from the source photo
// through the page outline. All its GL work runs on a GL thread of its own, so it may be called from any
// thread, by one caller at a time (pages are processed one after the other). Made once by the page
// processing (ahead of the first page, on a thread of its own) and kept for the life of the process; its
// context, program, texture and target are made with it and last as long.

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/Tetragon.h"
#include "imaging/kes_image.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class GLFramebuffer;
class GLRenderbuffer;
class GLTexture;
class GLThread;
}  // namespace platform

namespace folivan {

class OpenGLTextureMapper {
public:
    // The most pixels a tile, and the part of the source it needs, may span in either direction.
    static constexpr int kMaxTileSide = 1024;
    // The most tiles per side fittingTileCount() tries.
    static constexpr int kMaxTilesPerSide = 128;
    // Output pixels of a row drawn by one fragment, all into one target pixel.
    static constexpr int kPixelsPerFragment = 4;

    OpenGLTextureMapper();
    ~OpenGLTextureMapper();
    OpenGLTextureMapper(const OpenGLTextureMapper&) = delete;
    OpenGLTextureMapper& operator=(const OpenGLTextureMapper&) = delete;

    // Both records stay the caller's and must be 'RGBA' and outlive the tiles.
    kes_image_struct* srcImage() const { return m_srcImage; }
    void setSrcImage(kes_image_struct* image) { m_srcImage = image; }
    kes_image_struct* docImage() const { return m_docImage; }
    // A tile that is never drawn keeps what the record held: give a cleared record
    // (kes_image_create_rgba_cleared), whose memory comes zeroed, rather than clearing one the tiles
    // overwrite.
    void setDocImage(kes_image_struct* image) { m_docImage = image; }
    // The page outline in source pixels; without one every tile shows the source's first pixel.
    const std::shared_ptr<Tetragon>& corners() const { return m_corners; }
    void setCorners(std::shared_ptr<Tetragon> corners) { m_corners = std::move(corners); }
    // How far inside the outline, in source pixels, the output's edges lie; 0 (the outline itself) until set.
    void setOutlineMargin(double sourcePixels) { m_outlineMargin = sourcePixels; }

    // The tile at column, row of tilesPerSide x tilesPerSide, in fractions of the output's width and height.
    static platform::Rect tileRect(int column, int row, int tilesPerSide);
    // The smallest tiles-per-side count minimum x 2^k at which every tileRect() of the current images and
    // outline fits the limits of mapRect(); 0 when none up to kMaxTilesPerSide does (or the images or the
    // outline are unusable). REQUIRES: minimum a power of two, so that neighbouring tiles meet exactly.
    int fittingTileCount(int minimum) const;
    // Fills the tile (x, y, width, height as fractions of the output's width and height) of docImage.
    // False, with the tile left as it was, when the tile or the part of the source it needs exceeds
    // kMaxTileSide, when memory runs out, or when GL fails; each is said on the console.
    bool mapRect(platform::Rect rect);
    // Lets go of the outline.
    void freeMemory() { m_corners.reset(); }

private:
    struct Tile;
    enum class Fit { Fits, OutsidePage, RenderTooBig, NotFinite, TextureTooBig };

    bool imagesUsable() const;
    Tile planTile(platform::Rect rect) const;
    static Fit fitOf(const Tile& tile);
    static bool reportFit(const Tile& tile);

    // On the GL thread.
    bool drawTile(const Tile& tile);
    bool prepareTargets();
    bool uploadSourceBox(const Tile& tile);
    // For each of a fragment's pixels in turn, the texture coordinates (s w, t w, w) of the drawn
    // triangle's corners: top-left, top-right and bottom-left.
    using Coordinates = std::array<GLfloat, 9 * kPixelsPerFragment>;
    // Draws the width x height rectangle (in fragments) at the target's origin as the scissored corner of
    // one triangle twice as wide and high, whose long side passes through the rectangle's far corner: the
    // two triangles of a rectangle would shade the blocks along their shared side twice, a tenth of them.
    bool drawRectangle(int width, int height, const Coordinates& coordinates);
    bool prepareState();
    bool prepareProgram();
    bool loadVertexShader(const std::string& name, GLuint* program, const std::vector<std::string>& macros);
    bool compileShader(GLuint* shader, GLenum type, const std::string& file,
                       const std::vector<std::string>& macros);

    std::unique_ptr<platform::GLThread> m_glThread;
    kes_image_struct* m_docImage{ nullptr };
    kes_image_struct* m_srcImage{ nullptr };
    std::shared_ptr<Tetragon> m_corners;
    double m_outlineMargin{ 0 };
    // GL state below is touched on the GL thread only.
    GLuint m_glShader{ 0 };
    std::unique_ptr<platform::GLFramebuffer> m_framebuffer;
    std::unique_ptr<platform::GLTexture> m_texture;
    std::unique_ptr<platform::GLRenderbuffer> m_target;
    // The rows of a strip read back through a buffer.
    std::vector<std::uint8_t> m_strip;
    std::vector<std::uint8_t> m_zeros;
    GLint m_projLoc{ -1 };
    bool m_initOnce{ false };
    bool m_oldGLSLSetting{ false };
};

}  // namespace folivan

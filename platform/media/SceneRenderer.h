#pragma once
// Generated camera pictures: a sheet of paper (plain, or with lines of text-like strokes) mapped by an
// exact homography onto a background, with optional lighting gradient, supersampled edges, either
// channel order and padded rows. The scene knows where the page's corners truly are. Used by the
// "scene" camera source and by tests of the page-edge detector. A value; draw on any thread.

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// A position in image pixels; pixel (i, j) covers [i, i + 1) x [j, j + 1), its centre is (i + 0.5, j + 0.5).
struct ScenePoint {
    double x{ 0 };
    double y{ 0 };
};

// Corners in the page-edge detector's order: top-left, top-right, bottom-left, bottom-right.
using SceneCorners = std::array<ScenePoint, 4>;

struct SceneColour {
    double red{ 0 };
    double green{ 0 };
    double blue{ 0 };
};

enum class PageContent { Plain, Text };
// Grainy: coarse grain of two-pixel specks, stronger than Noisy's and alike in the three channels.
// Striped: long straight bands of differing brightness, as planks or a coarse weave make them; they
// run along the frame's width for even seeds and along its height for odd ones.
enum class SceneBackground { Uniform, Noisy, Grainy, Textured, Striped, Cluttered };

// Four-character pixel formats of scene pictures.
constexpr std::uint32_t kScenePixelBGRA = 0x42475241;  // 'BGRA'
constexpr std::uint32_t kScenePixelRGBA = 0x52474241;  // 'RGBA'

struct SceneDescription {
    int width{ 640 };
    int height{ 480 };
    // No page at all: the frame shows only the background.
    bool withPage{ true };
    SceneCorners corners{};
    PageContent content{ PageContent::Plain };
    SceneBackground background{ SceneBackground::Uniform };
    // Light falling off from the top-left corner to 60% at the bottom-right one.
    bool lightingGradient{ false };
    // Samples per axis for the pixels the page's outline passes through; 1 gives hard edges.
    int supersampling{ 4 };
    std::uint32_t pixelFormat{ kScenePixelBGRA };
    // Bytes after each row, as in camera buffers.
    int rowPadding{ 0 };
    std::uint32_t seed{ 1 };
    // Varies the Noisy background from frame to frame, as sensor noise does.
    std::uint32_t noiseFrame{ 0 };
    SceneColour paper{ 236, 233, 226 };
    SceneColour ground{ 62, 70, 88 };
};

class SceneRenderer {
public:
    explicit SceneRenderer(const SceneDescription& description);

    // Draws the scene into width x height pixels of 4 bytes at rows bytesPerRow apart.
    void draw(std::uint8_t* pixels, std::size_t bytesPerRow) const;
    std::size_t bytesPerRow() const {
        return 4 * static_cast<std::size_t>(m_description.width) + m_description.rowPadding;
    }

    // The corners of a width x height page centred on centre and turned clockwise by degrees.
    static SceneCorners rotatedPage(ScenePoint centre, double width, double height, double degrees);
    // The page of the frame's inner part: margin pixels from each border.
    static SceneCorners alignedPage(int frameWidth, int frameHeight, int margin);

private:
    SceneColour sample(double x, double y) const;
    SceneColour pageColour(double u, double v) const;
    SceneColour groundColour(double x, double y) const;
    bool nearOutline(double x, double y) const;

    SceneDescription m_description;
    // Image to page: (u, v, w) = m_inverse * (x, y, 1), the page being 0 <= u, v <= 1.
    std::array<double, 9> m_inverse{};
    // The outline's four lines as a * x + b * y + c = 0 with a * a + b * b = 1.
    std::array<std::array<double, 3>, 4> m_edges{};
    struct Block {
        double left, top, right, bottom;
        SceneColour colour;
    };
    std::vector<Block> m_clutter;
    // The textured ground's slow terms at the pixel centres of each row and column.
    std::vector<double> m_rowBend;
    std::vector<double> m_columnSwell;
};

}  // namespace platform

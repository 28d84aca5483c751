#pragma once
// Generated test pictures for the page-edge detector: a sheet of paper (plain, or with lines of
// text-like strokes) mapped by an exact homography onto a background, with optional lighting gradient,
// supersampled edges, either channel order and padded rows. The scene knows where the page's corners
// truly are. Built on the test's thread; the scene owns its pixels and lends them to its record.

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/kes_image.h"

namespace folivan::testing {

// A position in image pixels; pixel (i, j) covers [i, i + 1) x [j, j + 1), its centre is (i + 0.5, j + 0.5).
struct ScenePoint {
    double x{0};
    double y{0};
};

// Corners in the detector's order: top-left, top-right, bottom-left, bottom-right.
using SceneCorners = std::array<ScenePoint, 4>;

struct SceneColour {
    double red{0};
    double green{0};
    double blue{0};
};

enum class PageContent { Plain, Text };
enum class SceneBackground { Uniform, Noisy, Textured, Cluttered };

struct SceneDescription {
    int width{640};
    int height{480};
    // No page at all: the frame shows only the background.
    bool withPage{true};
    SceneCorners corners{};
    PageContent content{PageContent::Plain};
    SceneBackground background{SceneBackground::Uniform};
    // Light falling off from the top-left corner to 60% at the bottom-right one.
    bool lightingGradient{false};
    // Samples per axis for the pixels the page's outline passes through; 1 gives hard edges.
    int supersampling{4};
    std::uint32_t pixelFormat{KES_PIXEL_BGRA};
    // Bytes after each row, as in camera buffers.
    int rowPadding{0};
    std::uint32_t seed{1};
    SceneColour paper{236, 233, 226};
    SceneColour ground{62, 70, 88};
};

class SyntheticScene {
  public:
    explicit SyntheticScene(const SceneDescription& description);

    SyntheticScene(const SyntheticScene&) = delete;
    SyntheticScene& operator=(const SyntheticScene&) = delete;

    // A record that borrows the scene's pixels (ownsData 0), alive as long as the scene.
    kes_image_struct* record() { return &m_record; }
    const SceneCorners& corners() const { return m_description.corners; }
    const SceneDescription& description() const { return m_description; }

    // The corners of a width x height page centred on centre and turned clockwise by degrees.
    static SceneCorners rotatedPage(ScenePoint centre, double width, double height, double degrees);
    // The page of the frame's inner part: margin pixels from each border.
    static SceneCorners alignedPage(int frameWidth, int frameHeight, int margin);

  private:
    void render();
    SceneColour sample(double x, double y) const;
    SceneColour pageColour(double u, double v) const;
    SceneColour groundColour(double x, double y) const;
    bool nearOutline(double x, double y) const;
    void store(int x, int y, SceneColour colour);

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
    std::vector<std::uint8_t> m_pixels;
    kes_image_struct m_record;
};

}  // namespace folivan::testing

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/OpenGLTextureMapper.h"
#include "imaging/Rectangle3D.h"
#include "platform/foundation/ConsoleCapture.h"
#include "tests/imaging/FilterTestSupport.h"

namespace folivan {
namespace {

using testing::pixelAt;
using testing::Record;
using Corners = std::array<platform::Point, 4>;  // top-left, top-right, bottom-left, bottom-right

constexpr double kPi = 3.14159265358979323846;

// The exact perspective map of the unit square onto a quadrilateral, solved in double precision from the
// four corner correspondences (independently of the outline's own 3-D reconstruction), and its inverse.
class PerspectiveMap {
public:
    explicit PerspectiveMap(const Corners& corners) {
        // x = (a u + b v + c) / (g u + h v + 1), y = (d u + e v + f) / (g u + h v + 1).
        const double square[4][2] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
        double system[8][9] = {};
        for (int i = 0; i < 4; ++i) {
            double u = square[i][0], v = square[i][1], x = corners[i].x, y = corners[i].y;
            double rowX[9] = { u, v, 1, 0, 0, 0, -u * x, -v * x, x };
            double rowY[9] = { 0, 0, 0, u, v, 1, -u * y, -v * y, y };
            std::copy(rowX, rowX + 9, system[2 * i]);
            std::copy(rowY, rowY + 9, system[2 * i + 1]);
        }
        solve(system);
        for (int i = 0; i < 8; ++i) m_forward[i] = system[i][8];
        m_forward[8] = 1;
        invert();
    }

    platform::Point map(double u, double v) const { return apply(m_forward, u, v); }
    platform::Point unmap(double x, double y) const { return apply(m_inverse, x, y); }

private:
    static platform::Point apply(const std::array<double, 9>& m, double x, double y) {
        double w = m[6] * x + m[7] * y + m[8];
        return { (m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w };
    }

    // Gaussian elimination with partial pivoting; the solution ends in the last column.
    static void solve(double (&s)[8][9]) {
        for (int column = 0; column < 8; ++column) {
            int pivot = column;
            for (int row = column + 1; row < 8; ++row) {
                if (std::fabs(s[row][column]) > std::fabs(s[pivot][column])) pivot = row;
            }
            std::swap(s[column], s[pivot]);
            for (int row = 0; row < 8; ++row) {
                if (row == column) continue;
                double factor = s[row][column] / s[column][column];
                for (int k = column; k < 9; ++k) s[row][k] -= factor * s[column][k];
            }
        }
        for (int row = 0; row < 8; ++row) s[row][8] /= s[row][row];
    }

    void invert() {
        const auto& m = m_forward;
        m_inverse = { m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                      m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                      m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3] };
    }

    std::array<double, 9> m_forward{};
    std::array<double, 9> m_inverse{};
};

struct Vector {
    double x, y, z;
};

// Rotation of p about the unit axis by the angle (Rodrigues).
Vector rotated(Vector p, Vector axis, double degrees) {
    double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    double dot = axis.x * p.x + axis.y * p.y + axis.z * p.z;
    Vector cross{ axis.y * p.z - axis.z * p.y, axis.z * p.x - axis.x * p.z, axis.x * p.y - axis.y * p.x };
    return { p.x * c + cross.x * s + axis.x * dot * (1 - c), p.y * c + cross.y * s + axis.y * dot * (1 - c),
             p.z * c + cross.z * s + axis.z * dot * (1 - c) };
}

// Where a sheet of the aspect (height over width) lands, in whole pixels, in a photo taken with the camera
// the outline assumes: turned in its own plane, tilted about an axis of the image plane at axisDegrees
// from the horizontal, and as near as it can be with its corners 40 pixels inside the photo.
Corners photographedSheet(int width, int height, double aspect, double turn, double tilt,
                          double axisDegrees) {
    int halfWidth = width / 2, halfHeight = height / 2;
    double angle = width < height ? 41.25 : 53.5;
    double focal = std::tan((90 - angle / 2) * kPi / 180) * halfWidth;
    Vector axis{ std::cos(axisDegrees * kPi / 180), std::sin(axisDegrees * kPi / 180), 0 };
    const double sheet[4][2] = { { -0.5, -0.5 }, { 0.5, -0.5 }, { -0.5, 0.5 }, { 0.5, 0.5 } };
    for (double distance = 0.8;; distance *= 1.02) {
        Corners corners;
        bool inside = true;
        for (int i = 0; i < 4; ++i) {
            Vector p = rotated({ sheet[i][0], sheet[i][1] * aspect, 0 }, { 0, 0, 1 }, turn);
            p = rotated(p, axis, tilt);
            double x = std::round(halfWidth + focal * p.x / (p.z + distance));
            double y = std::round(halfHeight + focal * p.y / (p.z + distance));
            corners[i] = { x, y };
            inside = inside && x >= 40 && y >= 40 && x <= width - 40 && y <= height - 40;
        }
        if (inside) return corners;
    }
}

template <class Outline>
std::shared_ptr<Outline> outlineWith(const Corners& corners) {
    auto outline = std::make_shared<Outline>();
    auto point = [](platform::Point p) { return Npoint::pointWithX(int(p.x), int(p.y)); };
    outline->setTlCorner(point(corners[0]));
    outline->setTrCorner(point(corners[1]));
    outline->setBlCorner(point(corners[2]));
    outline->setBrCorner(point(corners[3]));
    return outline;
}

std::shared_ptr<Rectangle3D> outlineOf(const Corners& corners, int width, int height) {
    auto outline = outlineWith<Rectangle3D>(corners);
    outline->setCameraPropertiesFromSize({ double(width), double(height) });
    outline->compute3D();
    return outline;
}

// A photo of a sheet ruled with a grid of the given spacing in output pixels, drawn through the exact map:
// pixel (i, j) covers [i, i + 1) x [j, j + 1) of the photo, and the grid's lines lie at whole multiples of
// the spacing in the output.
Record gridPhoto(int width, int height, const PerspectiveMap& map, int pageWidth, int pageHeight,
                 int spacing) {
    Record photo(kes_image_create_rgba(width, height));
    auto distanceToLine = [spacing](double t) { return std::fabs(t - std::round(t / spacing) * spacing); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            platform::Point page = map.unmap(x + 0.5, y + 0.5);
            std::uint8_t grey = 70;
            if (page.x >= 0 && page.x <= 1 && page.y >= 0 && page.y <= 1) {
                double d = std::min(distanceToLine(page.x * pageWidth), distanceToLine(page.y * pageHeight));
                double ink = std::clamp(2.0 - d, 0.0, 1.0);
                grey = static_cast<std::uint8_t>(std::lround(240 - 200 * ink));
            }
            std::uint8_t* p = pixelAt(photo.get(), x, y);
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    }
    return photo;
}

// The centre of the dark line in a profile of ink sums: the weighted centroid around its peak, above the
// profile's floor (which the crossing line raises evenly), at pixel centres.
double lineCentre(const std::vector<double>& ink, int first) {
    double floor = *std::min_element(ink.begin(), ink.end());
    int peak = int(std::max_element(ink.begin(), ink.end()) - ink.begin());
    double sum = 0, weighted = 0;
    for (int i = std::max(0, peak - 5); i <= std::min(int(ink.size()) - 1, peak + 5); ++i) {
        sum += ink[i] - floor;
        weighted += (ink[i] - floor) * (first + i + 0.5);
    }
    return weighted / sum;
}

// Where the crossing of the grid lines near the expected position lies in the page.
platform::Point measuredCrossing(const kes_image_struct* page, int centreX, int centreY, int spacing) {
    int half = spacing / 2;
    std::vector<double> columns(spacing), rows(spacing);
    for (int y = 0; y < spacing; ++y) {
        for (int x = 0; x < spacing; ++x) {
            double ink = 255 - pixelAt(page, centreX - half + x, centreY - half + y)[1];
            columns[x] += ink;
            rows[y] += ink;
        }
    }
    return { lineCentre(columns, centreX - half), lineCentre(rows, centreY - half) };
}

bool everyPixelOpaque(const kes_image_struct* page) {
    for (int y = 0; y < page->height; ++y) {
        for (int x = 0; x < page->width; ++x) {
            if (pixelAt(page, x, y)[3] != 255) return false;
        }
    }
    return true;
}

bool mapAllTiles(OpenGLTextureMapper& mapper, int tilesPerSide, int firstColumn = 0) {
    bool mapped = true;
    for (int column = firstColumn; column < tilesPerSide; ++column) {
        for (int row = 0; row < tilesPerSide; ++row) {
            mapped = mapper.mapRect(OpenGLTextureMapper::tileRect(column, row, tilesPerSide)) && mapped;
        }
    }
    return mapped;
}

// The warp object lasts the whole program, as it does in the application: one context for every test.
OpenGLTextureMapper& sharedMapper() {
    static auto* mapper = new OpenGLTextureMapper();
    return *mapper;
}

struct GridCase {
    int tilesPerSide;
    double tilt;
    double axisDegrees;
    double turn;
};

void PrintTo(const GridCase& grid, std::ostream* out) {
    *out << grid.tilesPerSide << " tiles, tilt " << grid.tilt << " about " << grid.axisDegrees << ", turned "
         << grid.turn;
}

class OpenGLTextureMapperGridTest : public ::testing::TestWithParam<GridCase> {};

// A4 at 150 DPI from a 3-megapixel photo, with each tile count at a tilt for which page processing
// chooses it: every interior crossing of the ruled grid lands where the exact map puts it.
TEST_P(OpenGLTextureMapperGridTest, GridCrossingsLandWhereTheExactMapPutsThem) {
    const GridCase& grid = GetParam();
    const int photoWidth = 2000, photoHeight = 1500, pageWidth = 1240, pageHeight = 1754, spacing = 40;
    Corners corners =
        photographedSheet(photoWidth, photoHeight, 297.0 / 210.0, grid.turn, grid.tilt, grid.axisDegrees);
    std::shared_ptr<Rectangle3D> outline = outlineOf(corners, photoWidth, photoHeight);
    ASSERT_TRUE(outline->isValid());
    EXPECT_NEAR(outline->tilt_angle(), grid.tilt, 1.0);
    PerspectiveMap exact(corners);
    Record photo = gridPhoto(photoWidth, photoHeight, exact, pageWidth, pageHeight, spacing);
    Record page(kes_image_create_rgba(pageWidth, pageHeight));

    OpenGLTextureMapper& mapper = sharedMapper();
    mapper.setSrcImage(photo.get());
    mapper.setDocImage(page.get());
    mapper.setCorners(outline);
    ASSERT_EQ(mapper.fittingTileCount(grid.tilesPerSide), grid.tilesPerSide);
    ASSERT_TRUE(mapAllTiles(mapper, grid.tilesPerSide));
    mapper.freeMemory();

    EXPECT_TRUE(everyPixelOpaque(page.get()));
    double worst = 0;
    std::string where;
    for (int y = spacing; y < pageHeight - spacing / 2; y += spacing) {
        for (int x = spacing; x < pageWidth - spacing / 2; x += spacing) {
            platform::Point found = measuredCrossing(page.get(), x, y, spacing);
            double error = std::hypot(found.x - x, found.y - y);
            if (error > worst) {
                worst = error;
                where = std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    EXPECT_LE(worst, 1.5) << "worst crossing at " << where;
}

INSTANTIATE_TEST_SUITE_P(TileCounts, OpenGLTextureMapperGridTest,
                         ::testing::Values(GridCase{ 4, 9, 0, 3 }, GridCase{ 8, 28, 90, -4 },
                                           GridCase{ 16, 50, 40, 6 }),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                             return std::to_string(info.param.tilesPerSide) + "Tiles";
                         });

// An outline around the whole photo puts every output pixel's centre on the centre of its source pixel,
// so the warp hands the photo back at 5, 6 and 5 bits of red, green and blue (each byte's top bits,
// repeated below themselves) and opaque, whichever thread asks for a tile: tile seams, uneven tile sizes,
// boxes at the photo's edges and the row order all show in noise.
TEST(OpenGLTextureMapperTest, OutlineOfTheWholePhotoHandsThePhotoBackFromAnyThread) {
    const int width = 1001, height = 703, tiles = 8;
    Record photo = testing::makePicture(width, height, testing::Picture::Noise, 5);
    Record page(kes_image_create_rgba(width, height));
    OpenGLTextureMapper& mapper = sharedMapper();
    mapper.setSrcImage(photo.get());
    mapper.setDocImage(page.get());
    mapper.setCorners(outlineWith<Tetragon>(
        { { { 0, 0 }, { double(width), 0 }, { 0, double(height) }, { double(width), double(height) } } }));

    bool mapped = true;
    std::thread([&] {
        for (int column = 0; column < tiles / 2; ++column) {
            for (int row = 0; row < tiles; ++row) {
                mapped = mapper.mapRect(OpenGLTextureMapper::tileRect(column, row, tiles)) && mapped;
            }
        }
    }).join();
    mapped = mapAllTiles(mapper, tiles, tiles / 2) && mapped;
    ASSERT_TRUE(mapped);

    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *in = pixelAt(photo.get(), x, y), *out = pixelAt(page.get(), x, y);
            auto fiveBits = [](std::uint8_t v) { return (v & 0xF8) | v >> 5; };
            auto sixBits = [](std::uint8_t v) { return (v & 0xFC) | v >> 6; };
            bool same = out[0] == fiveBits(in[0]) && out[1] == sixBits(in[1]) && out[2] == fiveBits(in[2]) &&
                        out[3] == 255;
            if (!same && mismatches++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << " differs";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The warp keeps its texture and target from tile to tile and page to page. Where a page's outline
// reaches past the photo's right and bottom edges, the page shows black (the zeros around the photo),
// however the warp was used before: here just after it drew a white photo over nearly all of its texture
// and target, and after the page's own tiles filled the texture with the photo.
TEST(OpenGLTextureMapperTest, BeyondThePhotoThePageIsBlackWhateverTheWarpDrewBefore) {
    const int width = 900, height = 700, pageWidth = 620, pageHeight = 877, reach = 40;
    OpenGLTextureMapper& mapper = sharedMapper();
    Record white = testing::makeUniform(1000, 1000, 255, 255, 255);
    Record whitePage(kes_image_create_rgba(1000, 1000));
    mapper.setSrcImage(white.get());
    mapper.setDocImage(whitePage.get());
    mapper.setCorners(outlineWith<Tetragon>({ { { 0, 0 }, { 1000, 0 }, { 0, 1000 }, { 1000, 1000 } } }));
    ASSERT_TRUE(mapAllTiles(mapper, 1));

    Record photo = testing::makeUniform(width, height, 200, 180, 160);
    Record page(kes_image_create_rgba(pageWidth, pageHeight));
    const Corners corners = { { { 40, 30 },
                                { double(width + reach), 12 },
                                { 25, double(height + reach) },
                                { double(width + reach), double(height + reach) } } };
    mapper.setSrcImage(photo.get());
    mapper.setDocImage(page.get());
    mapper.setCorners(outlineWith<Tetragon>(corners));
    ASSERT_TRUE(mapAllTiles(mapper, 4));
    mapper.freeMemory();

    const PerspectiveMap exact(corners);
    int beyond = 0, notBlack = 0;
    for (int y = 0; y < pageHeight; ++y) {
        for (int x = 0; x < pageWidth; ++x) {
            const platform::Point source = exact.map((x + 0.5) / pageWidth, (y + 0.5) / pageHeight);
            if (source.x < width + 2 && source.y < height + 2) continue;
            ++beyond;
            const std::uint8_t* pixel = pixelAt(page.get(), x, y);
            if ((pixel[0] || pixel[1] || pixel[2]) && notBlack++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(pixel[0]) << "," << int(pixel[1])
                              << "," << int(pixel[2]);
        }
    }
    EXPECT_GT(beyond, pageWidth);
    EXPECT_EQ(notBlack, 0);
}

// A tile whose samples reach further past the photo than the texture is wide is black there too, and not
// the photo again: here the one tile's texture holds the photo from column and row 200 on, and the outline
// reaches 1600 pixels beyond that.
TEST(OpenGLTextureMapperTest, FarBeyondThePhotoThePageIsBlackNotThePhotoAgain) {
    const int side = 1200, pageSide = 800, start = 201, end = 1801;
    Record photo = testing::makeUniform(side, side, 200, 180, 160);
    Record page(kes_image_create_rgba(pageSide, pageSide));
    const Corners corners = { { { start, start }, { end, start }, { start, end }, { end, end } } };
    OpenGLTextureMapper& mapper = sharedMapper();
    mapper.setSrcImage(photo.get());
    mapper.setDocImage(page.get());
    mapper.setCorners(outlineWith<Tetragon>(corners));
    ASSERT_TRUE(mapAllTiles(mapper, 1));
    mapper.freeMemory();

    int beyond = 0, notBlack = 0, inside = 0, notPhoto = 0;
    for (int y = 0; y < pageSide; ++y) {
        for (int x = 0; x < pageSide; ++x) {
            const double sourceX = start + (x + 0.5) * (end - start) / pageSide,
                         sourceY = start + (y + 0.5) * (end - start) / pageSide;
            const std::uint8_t* pixel = pixelAt(page.get(), x, y);
            if (sourceX < side - 2 && sourceY < side - 2) {
                ++inside;
                if (pixel[0] != 0xCE || pixel[1] != 0xB6 || pixel[2] != 0xA5) ++notPhoto;
            } else if (sourceX > side + 2 || sourceY > side + 2) {
                ++beyond;
                if ((pixel[0] || pixel[1] || pixel[2]) && notBlack++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(pixel[0]) << ","
                                  << int(pixel[1]) << "," << int(pixel[2]);
            }
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(notPhoto, 0);
    EXPECT_GT(beyond, pageSide * pageSide / 2);
    EXPECT_EQ(notBlack, 0);
}

class OpenGLTextureMapperLimitTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ConsoleCapture::start(); }

    // Sets up a warp of the whole photo onto a page of the given size.
    void warp(int photoWidth, int photoHeight, int pageWidth, int pageHeight) {
        m_photo = testing::makePicture(photoWidth, photoHeight, testing::Picture::Print, 9);
        m_page.reset(kes_image_create_rgba_cleared(pageWidth, pageHeight));
        m_mapper.setSrcImage(m_photo.get());
        m_mapper.setDocImage(m_page.get());
        double w = photoWidth, h = photoHeight;
        m_mapper.setCorners(outlineWith<Tetragon>({ { { 0, 0 }, { w, 0 }, { 0, h }, { w, h } } }));
    }

    // The tile is refused with the console line and the page stays as it was allocated: cleared.
    void expectRefused(platform::Rect rect, const std::string& line) {
        EXPECT_FALSE(m_mapper.mapRect(rect));
        EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining(line)) << line;
        EXPECT_TRUE(std::all_of(m_page->data, m_page->data + m_page->dataSize,
                                [](std::uint8_t b) { return b == 0; }));
    }

    OpenGLTextureMapper& m_mapper{ sharedMapper() };
    Record m_photo;
    Record m_page;
};

// Tiles beyond the limits are refused as such, and the count chosen for the images gets below them.
TEST_F(OpenGLTextureMapperLimitTest, TooLargeTilesAreRefusedAndTheFittingCountWarpsEverything) {
    struct Case {
        int photoWidth, photoHeight, pageWidth, pageHeight;
        const char* line;
        int fitting;
    } cases[] = {
        { 2100, 300, 2100, 300, "render rectangle size too big: 1050 x 150", 4 },
        // A photo much larger than its page, as a large import is.
        { 2200, 600, 800, 300, "texture rectangle size too big: 1102 x 302", 4 },
        { 4400, 1200, 800, 300, "texture rectangle size too big: 2202 x 602", 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        warp(c.photoWidth, c.photoHeight, c.pageWidth, c.pageHeight);
        expectRefused(OpenGLTextureMapper::tileRect(0, 0, 2), c.line);
        ASSERT_EQ(m_mapper.fittingTileCount(2), c.fitting);
        EXPECT_TRUE(mapAllTiles(m_mapper, c.fitting));
        EXPECT_TRUE(everyPixelOpaque(m_page.get()));
    }
}

TEST_F(OpenGLTextureMapperLimitTest, UnusableOutlinesTilesAndImagesAreRefused) {
    warp(400, 300, 200, 150);
    expectRefused({ 0.75, 0, 0.5, 0.25 }, "render rectangle outside the page");
    expectRefused({ NAN, 0, 0.25, 0.25 }, "render rectangle outside the page");

    // Coinciding corners give an outline without a perspective map.
    m_mapper.setCorners(outlineOf({ { { 10, 10 }, { 10, 10 }, { 10, 10 }, { 10, 10 } } }, 400, 300));
    expectRefused(OpenGLTextureMapper::tileRect(0, 0, 4), "texture rectangle undefined");
    EXPECT_EQ(m_mapper.fittingTileCount(4), 0);

    Record grey(kes_image_create_gray(400, 300));
    m_mapper.setSrcImage(grey.get());
    expectRefused(OpenGLTextureMapper::tileRect(0, 0, 4), "Page warp needs an RGBA source and output");
    m_mapper.setSrcImage(nullptr);
    expectRefused(OpenGLTextureMapper::tileRect(0, 0, 4), "Page warp needs an RGBA source and output");
    EXPECT_EQ(m_mapper.fittingTileCount(4), 0);
}

}  // namespace
}  // namespace folivan

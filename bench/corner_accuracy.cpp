// How well the page-edge detector finds pages as a user photographs them: generated documents,
// receipts and business cards, slightly turned and keystoned, some under a lighting gradient, on six
// kinds of ground, in viewfinder frames (640 x 480 'BGRA', rows padded like a camera buffer's) and in
// photos as the page processor reads them (1600 x 1200 'RGBA'). Each found outline is scored by its
// Jaccard index against the true page, both taken into the true page's own frame (the unit square),
// so that the score does not depend on how large or how slanted the page appears.
// Camera frames (the camera layer's test pictures) add wavy ground, bands of shadow that cross page
// and ground at any angle and, on a pale ground, a lamp's soft edge along one of the page's sides, at
// eight sizes up to 12 megapixels, wide (16:9) as well as 4:3. Prints, for each size and kind of page,
// ground and light, the mean and median index and the count below 0.9; with --each, also one line per
// scene; with --seed-offset, camera frames of other seeds; with --from-files, photo-sized camera frames
// found from their JPEG files (CornerFinderV2::cornersOfJpeg), their time counting the decoding.
// Flatbed pictures (the sheet fills the picture) are scored by the least share of their text that the
// outline keeps: a crop must not cut into the text.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/CornerFinderV2.h"
#include "platform/foundation/FileUtilities.h"
#include "tests/support/CameraFrame.h"
#include "tests/support/SyntheticScene.h"

namespace {

using folivan::CornerFinderV2;
using namespace folivan::testing;

struct Point {
    double x;
    double y;
};

struct Ground {
    const char* name;
    SceneBackground background;
};

constexpr std::array<Ground, 6> kGrounds{ { { "plain", SceneBackground::Uniform },
                                            { "noisy", SceneBackground::Noisy },
                                            { "grainy", SceneBackground::Grainy },
                                            { "textured", SceneBackground::Textured },
                                            { "striped", SceneBackground::Striped },
                                            { "cluttered", SceneBackground::Cluttered } } };

enum class Kind { Document, Receipt, Card };
constexpr std::array<Kind, 3> kKinds{ Kind::Document, Kind::Receipt, Kind::Card };
constexpr int kVariants = 4;

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Document:
            return "document";
        case Kind::Receipt:
            return "receipt";
        case Kind::Card:
            return "card";
    }
    return "";
}

// A page of width x height centred on centre, its top side narrowed by topNarrowing (a fraction of
// the width; negative narrows the bottom), then turned clockwise by degrees.
SceneCorners keystonedPage(ScenePoint centre, double width, double height, double topNarrowing,
                           double degrees) {
    const double top = width * (1 - std::max(0.0, topNarrowing)) / 2;
    const double bottom = width * (1 + std::min(0.0, topNarrowing)) / 2;
    const std::array<Point, 4> local{
        { { -top, -height / 2 }, { top, -height / 2 }, { -bottom, height / 2 }, { bottom, height / 2 } }
    };
    const double angle = degrees * std::numbers::pi / 180;
    SceneCorners corners;
    for (std::size_t i = 0; i < 4; ++i) {
        corners[i] = { centre.x + std::cos(angle) * local[i].x - std::sin(angle) * local[i].y,
                       centre.y + std::sin(angle) * local[i].x + std::cos(angle) * local[i].y };
    }
    return corners;
}

SceneDescription sceneFor(int width, int height, const Ground& ground, Kind kind, int variant) {
    constexpr double kAngles[kVariants] = { -6, 3, 8, -2 };
    constexpr double kNarrowing[kVariants] = { 0, 0.08, -0.06, 0.04 };
    constexpr Point kShift[kVariants] = { { 0, 0 }, { 0.04, -0.03 }, { -0.05, 0.02 }, { 0.02, 0.03 } };
    const ScenePoint centre{ width * (0.5 + kShift[variant].x), height * (0.5 + kShift[variant].y) };
    double pageWidth = 0.66 * width;
    double pageHeight = pageWidth / 1.414;
    double angle = kAngles[variant];
    if (kind == Kind::Receipt) {
        pageWidth = 0.78 * width;
        pageHeight = pageWidth / 3.1;
        // Every other receipt lies across the frame: a narrow page between wide stretches of ground.
        if (variant % 2 == 1) {
            pageWidth = 0.80 * height / 3.1;
            pageHeight = 0.80 * height;
        }
    } else if (kind == Kind::Card) {
        pageWidth = 0.55 * width;
        pageHeight = pageWidth / 1.585;
    }
    SceneDescription scene;
    scene.width = width;
    scene.height = height;
    scene.corners = keystonedPage(centre, pageWidth, pageHeight, kNarrowing[variant], angle);
    scene.content = kind == Kind::Card && variant % 2 == 0 ? PageContent::Plain : PageContent::Text;
    scene.background = ground.background;
    scene.lightingGradient = variant == 1 || variant == 2;
    scene.seed = static_cast<std::uint32_t>(1 + variant + 4 * static_cast<int>(kind));
    // Viewfinder frames come from the camera as padded 'BGRA' rows, photos are read into 'RGBA'.
    const bool viewfinder = width <= 640;
    scene.pixelFormat = viewfinder ? KES_PIXEL_BGRA : KES_PIXEL_RGBA;
    scene.rowPadding = viewfinder ? 64 : 0;
    return scene;
}

double area(const std::vector<Point>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

// The part of polygon inside the unit square (Sutherland-Hodgman, one square side at a time).
std::vector<Point> clipToUnitSquare(std::vector<Point> polygon) {
    struct Side {
        bool vertical;
        double at;
        bool keepAbove;
    };
    for (const Side side :
         { Side{ true, 0, true }, Side{ true, 1, false }, Side{ false, 0, true }, Side{ false, 1, false } }) {
        auto coordinate = [&side](const Point& p) { return side.vertical ? p.x : p.y; };
        auto inside = [&](const Point& p) {
            return side.keepAbove ? coordinate(p) >= side.at : coordinate(p) <= side.at;
        };
        std::vector<Point> kept;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point& a = polygon[i];
            const Point& b = polygon[(i + 1) % polygon.size()];
            if (inside(a)) kept.push_back(a);
            if (inside(a) != inside(b)) {
                const double t = (side.at - coordinate(a)) / (coordinate(b) - coordinate(a));
                kept.push_back({ a.x + t * (b.x - a.x), a.y + t * (b.y - a.y) });
            }
        }
        polygon = std::move(kept);
        if (polygon.empty()) break;
    }
    return polygon;
}

// Found corners are pixels, whose centres lie half a pixel past their coordinates.
double jaccard(const folivan::Tetragon& found, const FrameCorners& truth) {
    const PageFrame frame(truth);
    std::vector<Point> polygon;
    for (const auto& corner : { found.tlCorner(), found.trCorner(), found.brCorner(), found.blCorner() }) {
        FramePoint page;
        if (!frame.map({ corner->x() + 0.5, corner->y() + 0.5 }, page)) return 0;
        polygon.push_back({ page.x, page.y });
    }
    const double intersection = area(clipToUnitSquare(polygon));
    const double united = area(polygon) + 1.0 - intersection;
    return united > 0 ? intersection / united : 0;
}

struct Tally {
    std::vector<double> scores;

    void add(double score) { scores.push_back(score); }
    void print(const char* size, const char* group) const {
        std::vector<double> sorted = scores;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        if (n == 0) return;
        double sum = 0;
        for (double score : sorted) sum += score;
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        const auto below =
            std::count_if(sorted.begin(), sorted.end(), [](double score) { return score < 0.9; });
        std::printf("%-9s  %-10s  %3zu  mean %.3f  median %.3f  below 0.9: %ld\n", size, group, n, sum / n,
                    median, static_cast<long>(below));
    }
};

// A flatbed scanner's picture: the sheet fills it, text to 5 mm of its edges (the scene's text keeps
// 12% margins, so the sheet reaches past the picture until they are 2.4% of it), no ground in sight.
SceneDescription flatbedFor(int width, int height, int variant) {
    constexpr double kScale = 0.476 / 0.38;
    SceneDescription scene;
    scene.width = width;
    scene.height = height;
    scene.corners =
        keystonedPage({ width / 2.0, height / 2.0 }, width * kScale, height * kScale, 0, variant * 0.5);
    scene.content = PageContent::Text;
    scene.lightingGradient = variant % 2 == 1;
    scene.seed = static_cast<std::uint32_t>(40 + variant);
    scene.pixelFormat = width <= 640 ? KES_PIXEL_BGRA : KES_PIXEL_RGBA;
    scene.rowPadding = width <= 640 ? 64 : 0;
    return scene;
}

// The share of the picture's ink (dark pixels) that lies inside the outline.
double inkKept(SyntheticScene& scene, const folivan::Tetragon& found) {
    const kes_image_struct* record = scene.record();
    const std::array<Point, 4> quad{ { { double(found.tlCorner()->x()), double(found.tlCorner()->y()) },
                                       { double(found.trCorner()->x()), double(found.trCorner()->y()) },
                                       { double(found.brCorner()->x()), double(found.brCorner()->y()) },
                                       { double(found.blCorner()->x()), double(found.blCorner()->y()) } } };
    auto inside = [&quad](double x, double y) {
        for (std::size_t i = 0; i < 4; ++i) {
            const Point& a = quad[i];
            const Point& b = quad[(i + 1) % 4];
            if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < -1e-9) return false;
        }
        return true;
    };
    long ink = 0, kept = 0;
    for (int y = 0; y < record->height; ++y) {
        const std::uint8_t* row = record->data + static_cast<std::ptrdiff_t>(y) * record->bytesPerRow;
        for (int x = 0; x < record->width; ++x) {
            if (row[4 * x + 1] > 100) continue;
            ++ink;
            if (inside(x, y)) ++kept;
        }
    }
    return ink ? double(kept) / double(ink) : 1.0;
}

FrameCorners frameCorners(const SceneCorners& corners) {
    FrameCorners result;
    for (std::size_t i = 0; i < 4; ++i) result[i] = { corners[i].x, corners[i].y };
    return result;
}

std::string outlineText(const folivan::Tetragon& outline) {
    char text[96];
    std::snprintf(text, sizeof text, "tl %d,%d tr %d,%d bl %d,%d br %d,%d", outline.tlCorner()->x(),
                  outline.tlCorner()->y(), outline.trCorner()->x(), outline.trCorner()->y(),
                  outline.blCorner()->x(), outline.blCorner()->y(), outline.brCorner()->x(),
                  outline.brCorner()->y());
    return text;
}

struct Options {
    bool each{ false };
    // Empty: every size.
    std::string size;
    // Only the camera frames whose name (size-page-ground-seed) holds this; empty: all frames.
    std::string only;
    // Where to write the camera frames (JPEG) and truth.txt with their true corners; empty: nowhere.
    std::string keep;
    // Added to every camera frame's seed: another set of frames of the same kinds, as a check that what
    // was tuned on the usual set holds for frames it was not.
    std::uint32_t seedOffset{ 0 };
    // Photo-sized camera frames found from their JPEG files, decoding timed with the detector, as a
    // photo is read; viewfinder frames come from the camera as pixels either way.
    bool fromFiles{ false };
};

// The scenes drawn by the camera layer's renderer, and flatbed pictures.
void renderedScenes(const Options& options) {
    const std::array<std::array<int, 2>, 2> sizes{ { { 640, 480 }, { 1600, 1200 } } };
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        if (!options.size.empty() && options.size != size) continue;
        Tally all;
        std::vector<Tally> byGround(kGrounds.size());
        for (std::size_t g = 0; g < kGrounds.size(); ++g) {
            for (Kind kind : kKinds) {
                for (int variant = 0; variant < kVariants; ++variant) {
                    SyntheticScene scene(sceneFor(width, height, kGrounds[g], kind, variant));
                    auto finder = CornerFinderV2::newWithImage(scene.record());
                    auto outline = finder->computeCorners();
                    const double score = jaccard(*outline, frameCorners(scene.corners()));
                    all.add(score);
                    byGround[g].add(score);
                    if (options.each)
                        std::printf("%s %s %s %d  %.3f  %s%s\n", size.c_str(), kGrounds[g].name,
                                    kindName(kind), variant, score, outlineText(*outline).c_str(),
                                    finder->overLimits() ? " over" : "");
                }
            }
        }
        for (std::size_t g = 0; g < kGrounds.size(); ++g) byGround[g].print(size.c_str(), kGrounds[g].name);
        all.print(size.c_str(), "all");
        double leastKept = 1;
        for (int variant = 0; variant < kVariants; ++variant) {
            SyntheticScene scene(flatbedFor(width, height, variant));
            auto outline = CornerFinderV2::newWithImage(scene.record())->computeCorners();
            const double kept = inkKept(scene, *outline);
            leastKept = std::min(leastKept, kept);
            if (options.each)
                std::printf("%s flatbed %d  ink kept %.3f  %s\n", size.c_str(), variant, kept,
                            outlineText(*outline).c_str());
        }
        std::printf("%-9s  flatbed      %d  least ink kept %.3f\n", size.c_str(), kVariants, leastKept);
    }
}

// Camera pictures: each kind of page on each ground, ten frames of each, half of them under a band of
// shadow that crosses page and ground, at the viewfinder's size and at photo sizes; with the
// detector's mean time per frame.
void cameraFrames(const Options& options) {
    constexpr std::array<std::array<int, 2>, 8> kSizes{ { { 640, 480 },
                                                          { 800, 600 },
                                                          { 1280, 960 },
                                                          { 1600, 1200 },
                                                          { 1920, 1080 },
                                                          { 2000, 1500 },
                                                          { 3000, 2250 },
                                                          { 4000, 3000 } } };
    constexpr std::array<std::pair<FramePage, const char*>, 3> kPages{ { { FramePage::Document, "document" },
                                                                         { FramePage::Receipt, "receipt" },
                                                                         { FramePage::Card, "card" } } };
    constexpr std::array<std::pair<FrameGround, const char*>, 6> kFrameGrounds{
        { { FrameGround::Plain, "plain" },
          { FrameGround::WoodGrain, "wood" },
          { FrameGround::Stripes, "stripes" },
          { FrameGround::Waves, "waves" },
          { FrameGround::Noise, "noise" },
          { FrameGround::Pale, "pale" } }
    };
    // Frames 0 .. 4 of each are in plain light, 5 .. 9 under a band of shadow; on the pale ground the
    // shadow is a lamp's edge along one of the page's sides.
    constexpr int kFramesEach = 10;
    constexpr int kFramesInPlainLight = 5;
    constexpr int kTimedRuns = 5;
    std::FILE* truth = nullptr;
    if (!options.keep.empty()) {
        std::filesystem::create_directories(options.keep);
        truth = std::fopen((options.keep + "/truth.txt").c_str(), "w");
    }
    for (const auto& [width, height] : kSizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        if (!options.size.empty() && options.size != size) continue;
        Tally all;
        std::array<Tally, kPages.size()> byPage;
        std::array<Tally, kFrameGrounds.size()> byGround;
        std::array<Tally, 2> byLight;
        double seconds = 0;
        for (std::size_t p = 0; p < kPages.size(); ++p) {
            for (std::size_t g = 0; g < kFrameGrounds.size(); ++g) {
                for (int frameIndex = 0; frameIndex < kFramesEach; ++frameIndex) {
                    const bool shaded = frameIndex >= kFramesInPlainLight;
                    const std::uint32_t seed =
                        options.seedOffset + static_cast<std::uint32_t>(1 + frameIndex + 10 * g + 100 * p);
                    const std::string name = size + "-" + kPages[p].second + "-" + kFrameGrounds[g].second +
                                             (shaded ? "-shadow-" : "-") + std::to_string(seed);
                    if (name.find(options.only) == std::string::npos) continue;
                    const bool viewfinder = width <= 640;
                    CameraFrame frame({ width, height, kPages[p].first, kFrameGrounds[g].first, seed,
                                        viewfinder, true, shaded,
                                        shaded && kFrameGrounds[g].first == FrameGround::Pale });
                    // The detector's time on a frame is the median of a few runs: other work on the
                    // machine only ever adds time.
                    std::array<double, kTimedRuns> times;
                    std::shared_ptr<folivan::Tetragon> outline;
                    const bool fromFile = options.fromFiles && !viewfinder;
                    for (double& time : times) {
                        const auto started = std::chrono::steady_clock::now();
                        outline =
                            fromFile ? CornerFinderV2::cornersOfJpeg(frame.jpeg().data(), frame.jpeg().size())
                                     : CornerFinderV2::newWithImage(frame.record())->computeCorners();
                        time =
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                    }
                    std::nth_element(times.begin(), times.begin() + kTimedRuns / 2, times.end());
                    seconds += times[kTimedRuns / 2];
                    const double score = jaccard(*outline, frame.corners());
                    if (truth) {
                        platform::writeFileAtomically(options.keep + "/" + name + ".jpg", frame.jpeg());
                        std::fprintf(truth, "%s.jpg", name.c_str());
                        for (const FramePoint& corner : frame.corners())
                            std::fprintf(truth, " %.2f %.2f", corner.x, corner.y);
                        std::fprintf(truth, "\n");
                    }
                    all.add(score);
                    byPage[p].add(score);
                    byGround[g].add(score);
                    byLight[shaded].add(score);
                    if (options.each)
                        std::printf("%s camera %s %s%s %u  %.3f  %s\n", size.c_str(), kPages[p].second,
                                    kFrameGrounds[g].second, shaded ? " shadow" : "", seed, score,
                                    outlineText(*outline).c_str());
                }
            }
        }
        if (all.scores.empty()) continue;
        for (std::size_t p = 0; p < kPages.size(); ++p) byPage[p].print(size.c_str(), kPages[p].second);
        for (std::size_t g = 0; g < kFrameGrounds.size(); ++g)
            byGround[g].print(size.c_str(), kFrameGrounds[g].second);
        byLight[0].print(size.c_str(), "unshaded");
        byLight[1].print(size.c_str(), "shadow");
        all.print(size.c_str(), "camera");
        std::printf("%-9s  camera  detector %.2f ms a frame\n", size.c_str(),
                    seconds * 1000 / all.scores.size());
    }
    if (truth) std::fclose(truth);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--each") == 0) {
            options.each = true;
        } else if (std::strcmp(argv[i], "--from-files") == 0) {
            options.fromFiles = true;
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            options.size = argv[++i];
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            options.only = argv[++i];
        } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            options.keep = argv[++i];
        } else if (std::strcmp(argv[i], "--seed-offset") == 0 && i + 1 < argc && argv[i + 1][0] &&
                   std::strspn(argv[i + 1], "0123456789") == std::strlen(argv[i + 1]) &&
                   std::strlen(argv[i + 1]) <= 9) {
            options.seedOffset = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--each] [--size WIDTHxHEIGHT] [--only NAME] [--keep DIR] "
                         "[--seed-offset N] [--from-files]\n",
                         argv[0]);
            return 2;
        }
    }
    if (options.only.empty()) renderedScenes(options);
    cameraFrames(options);
    return 0;
}

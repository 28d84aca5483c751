#include "imaging/CornerFinderV2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <span>

#include "imaging/EdgeLineSearch.h"
#include "imaging/EdgeScanLine.h"
#include "imaging/EdgeSharpness.h"
#include "imaging/PaperRegion.h"
#include "imaging/kes_image_convert.h"
#include "platform/foundation/Console.h"

namespace folivan {

namespace {

// Smaller images have no room for the 32-pixel windows on both sides of an edge.
constexpr int kMinimumSide = 96;
// Bounds the line search: at most 75 * 74 / 2 pairs per side.
constexpr std::size_t kMaximumLinePoints = 75;
constexpr int kMaximumPointValue = 10000;
// The contrast is measured between pixels this far on either side of an outline's side.
constexpr int kContrastReach = 5;
// Runners-up of a side's line search weighed against its winner: a line of ground texture can gather
// more weak points than the page's border has strong ones (long stripes, narrow pages), but only the
// page's border keeps its contrast all along the side between the corners.
constexpr std::size_t kAlternativeLines = 12;
constexpr float kRunnerUpShare = 0.25f;
constexpr float kClearlyStronger = 2.0f;
// Evidence of a page's edge: along most of each side the picture is clearly brighter just inside than
// just outside, as paper is against what it lies on. The samples lie up to a fiftieth of the picture
// from the side, further than a line of print is high, so that the edge of a block of text, dark
// inside, never passes for a page's, and a side a few pixels off the edge still shows it. Where the
// step does not show there, each sample is the brightest of four depths up to it: inside, the paper
// where print comes nearer the edge; outside, the same of the ground, so that its grain weighs alike.
// Between the samples the brightness must step up as at a border, not ramp up as into the light beside
// a shadow.
constexpr int kEvidenceStretches = 8;
constexpr int kEvidenceSamples = 12;
constexpr int kStretchesWithEdge = 5;
constexpr int kStretchesWithEdgeAtBorder = 2;
constexpr float kEdgeBrightening = 24.0f;
// A shadow dims paper and ground alike, and the step keeps its share of the paper's brightness under it:
// a side needs this share where it is less than the step above.
constexpr float kEdgeBrighteningShare = 0.11f;
constexpr float kEvidenceReach = 0.02f;
// A stretch's profile across its side is the sum of those at every fourth of its samples: the ramp of a
// shadow's edge is as wide as several of them.
constexpr int kProfileSampleStep = 4;
// Past the corner, the light lacks across a side's line at least this share of what it lacks along it.
constexpr float kRunOnShare = 0.43f;
// Half as much makes the outline doubtful.
constexpr float kDoubtfulRunOnShare = 0.5f * kRunOnShare;
// A page's border steps up within this share of the evidence's reach of the side's line, where the
// line is found on it or goes on past a corner along it.
constexpr float kStepOffLine = 0.4f;
// The share of the profile's steepest change that a step on the side's line makes, for the profile to be
// told from a ramp there.
constexpr float kStepOnLineShare = 0.6f;
// Where a shadow's edge runs along a side, the far samples may step down into the outline: by at least
// this share of the step up that a side needs, for the stretch to be looked at for the border's own step.
constexpr float kShadedStepShare = 0.5f;
// Across the sloping light of a shadow's soft edge the border's step still stands out: it rises by this
// share of the light inside it more than the light does over the spans either side of it.
constexpr float kSlopeStepShare = 0.055f;

// The colour differences between the pixel pairs across an outline's side.
class ContrastSums {
public:
    void add(const std::uint8_t* one, const std::uint8_t* other) {
        for (int channel = 0; channel < 3; ++channel) m_sums[channel] += one[channel] - other[channel];
        ++m_samples;
    }

    // The mean square of the three channels' mean differences.
    float score() const {
        if (m_samples == 0) return 0.0f;
        float means[3];
        for (int channel = 0; channel < 3; ++channel)
            means[channel] = static_cast<float>(m_sums[channel]) / m_samples;
        return static_cast<float>(((means[0] * means[0] + means[1] * means[1]) + means[2] * means[2]) / 3.0);
    }

private:
    int m_sums[3]{ 0, 0, 0 };
    int m_samples{ 0 };
};

// The chosen points of a side, c1 measured from the side's middle and value capped; the caller's
// points are changed the same way, as the line search reads them.
std::vector<EdgePoint> choosePoints(std::vector<EdgePoint>& points, int middle) {
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    if (points.size() > kMaximumLinePoints) {
        std::stable_sort(order.begin(), order.end(), [&points](std::size_t a, std::size_t b) {
            return points[a].compare(points[b]) < 0;
        });
        order.resize(kMaximumLinePoints);
    }
    std::vector<EdgePoint> chosen;
    chosen.reserve(order.size());
    for (std::size_t index : order) {
        EdgePoint& point = points[index];
        point.c1 -= middle;
        point.value = std::min(point.value, kMaximumPointValue);
        chosen.push_back(point);
    }
    return chosen;
}

}  // namespace

std::shared_ptr<CornerFinderV2> CornerFinderV2::newWithImage(kes_image_struct* image) {
    if (!image || (image->pixelFormat != KES_PIXEL_RGBA && image->pixelFormat != KES_PIXEL_BGRA)) {
        std::fputs("Wrong pixel format\n", stderr);
        return nullptr;
    }
    return std::shared_ptr<CornerFinderV2>(new CornerFinderV2(image));
}

std::shared_ptr<Tetragon> CornerFinderV2::cornersOfJpeg(const std::uint8_t* bytes, std::size_t size,
                                                        std::shared_ptr<CornerFinderV2>* finder) {
    // An upright file of a picture up to a few megapixels is decoded into memory of the thread's heap,
    // had and given back within the one detection (where a page's pixels are mapped from the system, for
    // the life of its processing): a picture decoded after another then writes into memory written
    // before, not into new pages that the system must clear first. A larger one is decoded into a
    // record, whose huge pages cost fewer faults than the heap's, which maps so large a block anew every
    // time. A turned file is drawn upright into a record.
    constexpr std::size_t kMostHeapBytes = std::size_t{ 16 } << 20;
    std::unique_ptr<std::uint8_t[]> pixels;
    kes_image_struct upright;
    std::unique_ptr<kes_image_struct, void (*)(kes_image_struct*)> record(nullptr, kes_image_release);
    auto intoPixels = [&](int width, int height) {
        const std::size_t bytesPerRow = 4 * static_cast<std::size_t>(width);
        const std::size_t dataSize = bytesPerRow * static_cast<std::size_t>(height);
        if (dataSize > kMostHeapBytes) {
            record.reset(kes_image_create_rgba(width, height));
            return record ? platform::JpegCodec::Rows{ record->data, record->bytesPerRow }
                          : platform::JpegCodec::Rows{};
        }
        pixels.reset(new (std::nothrow) std::uint8_t[dataSize]);
        upright = { .data = pixels.get(),
                    .retainCount = 1,
                    .width = width,
                    .height = height,
                    .bytesPerRow = static_cast<std::uint32_t>(bytesPerRow),
                    .dataSize = static_cast<std::uint32_t>(dataSize),
                    .pixelFormat = KES_PIXEL_RGBA };
        return platform::JpegCodec::Rows{ pixels.get(), bytesPerRow };
    };
    kes_image_struct* image = nullptr;
    if (platform::JpegCodec::orientation(bytes, size) == platform::Image::Up) {
        if (platform::JpegCodec::decodeInto(bytes, size, intoPixels, 1))
            image = record ? record.get() : &upright;
    } else {
        record.reset(kes_image_from_jpeg(bytes, size, 1));
        image = record.get();
    }
    if (!image) return nullptr;
    std::shared_ptr<CornerFinderV2> detector = newWithImage(image);
    std::shared_ptr<Tetragon> outline = detector->computeCorners();
    detector->setImage(nullptr);
    if (finder) *finder = std::move(detector);
    return outline;
}

std::shared_ptr<Tetragon> CornerFinderV2::computeCorners() {
    const int width = m_image->width;
    const int height = m_image->height;
    m_debugPoints = nullptr;
    if (std::shared_ptr<Tetragon> outline = regionOutline()) return outline;
    std::optional<std::vector<EdgePoint>> topPoints = findEdgePoints(kTopSide);
    std::optional<std::vector<EdgePoint>> bottomPoints = findEdgePoints(kBottomSide);
    std::optional<std::vector<EdgePoint>> leftPoints = findEdgePoints(kLeftSide);
    std::optional<std::vector<EdgePoint>> rightPoints = findEdgePoints(kRightSide);
    SideLines sides{ sideLines(topPoints, width / 2, 0, height / 2),
                     sideLines(bottomPoints, width / 2, height / 2, height - 1),
                     sideLines(leftPoints, height / 2, 0, width / 2),
                     sideLines(rightPoints, height / 2, width / 2, width - 1) };
    preferEdgesAlongTheirSides(sides);
    std::shared_ptr<Tetragon> outline = outlineOf(sides);
    if (hasEdgeAlongEachSide(*outline)) return outline;
    // One side's best line missed the page: its border may be a runner-up, as a narrow page's short
    // border gathers fewer points than a seam of the ground that runs the whole picture.
    for (std::vector<EdgeLine>* lines : { &sides.top, &sides.bottom, &sides.left, &sides.right }) {
        for (std::size_t i = 1; i < lines->size(); ++i) {
            std::swap(lines->front(), (*lines)[i]);
            outline = outlineOf(sides);
            if (hasEdgeAlongEachSide(*outline)) return outline;
            std::swap(lines->front(), (*lines)[i]);
        }
    }
    outlineOf(sides);
    m_overLimits = false;
    return wholePicture();
}

std::shared_ptr<Tetragon> CornerFinderV2::regionOutline() {
    if (m_image->width < kMinimumSide || m_image->height < kMinimumSide) return nullptr;
    auto outline = std::make_shared<Tetragon>();
    const std::shared_ptr<Npoint> corners[4] = { outline->tlCorner(), outline->trCorner(),
                                                 outline->blCorner(), outline->brCorner() };
    auto place = [&](const PaperRegion::Found& candidate) {
        for (std::size_t i = 0; i < 4; ++i) {
            // A corner is named by the pixel it lies in.
            corners[i]->setX(
                std::clamp(static_cast<int>(std::floor(candidate.corners[i].x)), 0, m_image->width - 1));
            corners[i]->setY(
                std::clamp(static_cast<int>(std::floor(candidate.corners[i].y)), 0, m_image->height - 1));
        }
    };
    const std::optional<PaperRegion::Found> found =
        PaperRegion(*m_image).find([&](const PaperRegion::Found& candidate) {
            place(candidate);
            bool doubt = false;
            if (!hasEdgeAlongEachSide(*outline, &doubt)) return PaperRegion::Verdict::Refused;
            return doubt ? PaperRegion::Verdict::TakenInDoubt : PaperRegion::Verdict::Taken;
        });
    if (!found) return nullptr;
    // An outline taken in doubt is checked against a wider one, which may have been refused since.
    place(*found);
    m_topValue = found->values[0];
    m_leftValue = found->values[1];
    m_rightValue = found->values[2];
    m_bottomValue = found->values[3];
    m_overLimits = false;
    return outline;
}

std::shared_ptr<Tetragon> CornerFinderV2::outlineOf(const SideLines& sides) {
    const EdgeLine& top = sides.top.front();
    const EdgeLine& bottom = sides.bottom.front();
    const EdgeLine& left = sides.left.front();
    const EdgeLine& right = sides.right.front();
    m_topValue = top.value;
    m_leftValue = left.value;
    m_rightValue = right.value;
    m_bottomValue = bottom.value;
    m_overLimits = false;
    auto outline = std::make_shared<Tetragon>();
    const Quadrants areas = quadrants();
    setCorner(*outline->tlCorner(), top, left, areas.topLeft);
    setCorner(*outline->trCorner(), top, right, areas.topRight);
    setCorner(*outline->blCorner(), bottom, left, areas.bottomLeft);
    setCorner(*outline->brCorner(), bottom, right, areas.bottomRight);
    return outline;
}

std::shared_ptr<Tetragon> CornerFinderV2::wholePicture() const {
    auto outline = std::make_shared<Tetragon>();
    const int right = m_image->width - 1, bottom = m_image->height - 1;
    outline->trCorner()->setX(right);
    outline->blCorner()->setY(bottom);
    outline->brCorner()->setX(right);
    outline->brCorner()->setY(bottom);
    return outline;
}

bool CornerFinderV2::hasEdgeAlongEachSide(const Tetragon& outline, bool* doubt) const {
    // Clockwise from the top-left corner: side i runs from corner i to corner i + 1.
    const std::array<const Npoint*, 4> corners{ outline.tlCorner().get(), outline.trCorner().get(),
                                                outline.brCorner().get(), outline.blCorner().get() };
    float centreX = 0, centreY = 0;
    for (const Npoint* corner : corners) {
        centreX += corner->x() / 4.0f;
        centreY += corner->y() / 4.0f;
    }
    const float reach =
        std::max(5.0f, kEvidenceReach * static_cast<float>(std::min(m_image->width, m_image->height)));
    auto brightness = [this](float x, float y) {
        const int u = std::clamp(static_cast<int>(x), 0, m_image->width - 1);
        const int v = std::clamp(static_cast<int>(y), 0, m_image->height - 1);
        const std::uint8_t* p = pixel(u, v);
        return (p[0] + p[1] + p[2]) / 3.0f;
    };
    // The picture reach from (x, y) along (ux, uy).
    auto farSample = [&](float x, float y, float ux, float uy) {
        return brightness(x + reach * ux, y + reach * uy);
    };
    // The brightest of the far sample and the picture at a quarter, a half and three quarters of the way
    // to it.
    auto deepSample = [&](float far, float x, float y, float ux, float uy) {
        float value = far;
        for (const float depth : { 0.25f * reach, 0.5f * reach, 0.75f * reach })
            value = std::max(value, brightness(x + depth * ux, y + depth * uy));
        return value;
    };
    auto inPicture = [this](float x, float y) {
        return x >= 0 && y >= 0 && x < m_image->width && y < m_image->height;
    };
    auto onBorder = [this](const Npoint& p) {
        return p.x() <= 0 || p.y() <= 0 || p.x() >= m_image->width - 1 || p.y() >= m_image->height - 1;
    };
    const int span =
        std::min(EdgeSharpness::stepSpan(m_image->width, m_image->height), static_cast<int>(reach) / 2);
    struct Side {
        float ux, uy;           // the unit vector along it
        float nx, ny;           // the unit normal into the outline
        float darkening;        // the share of the brightness inside it that the outside lacks
        bool inShade{ false };  // shown by the border's own step alone, the paper inside all in shade
    };
    std::array<Side, 4> sides;
    const int points = 2 * static_cast<int>(std::ceil(reach)) + 1;
    const float spacing = 2 * reach / static_cast<float>(points - 1);
    std::vector<float> profile(static_cast<std::size_t>(points));
    // The part of the profile around the side's line: changes that start within kStepOffLine of the
    // reach of it, with the spans either side that tell a step from a ramp.
    const int window = static_cast<int>(kStepOffLine * reach / spacing);
    const int nearFirst = std::max(0, (points - 1) / 2 - window - span);
    const int nearLast = std::min(points, (points - 1) / 2 + window + 3 * span + 1);
    const std::span<const float> nearLine(profile.data() + nearFirst,
                                          static_cast<std::size_t>(nearLast - nearFirst));
    // How much the light rises over span samples from one in part of a profile, and where it rises most.
    auto rise = [span](std::span<const float> part, std::size_t at) { return part[at + span] - part[at]; };
    auto steepestRise = [&](std::span<const float> part) {
        std::size_t steepest = 0;
        for (std::size_t i = 1; i + span < part.size(); ++i)
            if (rise(part, i) > rise(part, steepest)) steepest = i;
        return steepest;
    };
    // How much more the light rises over span samples of the profile from one than over either span
    // beside it: a step on a slope rises more than both, where the foot or the top of a ramp rises less
    // than one of them.
    auto excess = [&](std::size_t at) {
        return rise(profile, at) - std::max(rise(profile, at - span), rise(profile, at + span));
    };
    // Whether the profile steps up out of the slope of the light about it right on the side's line, within
    // a quarter of a border's width of it: print beside the side lies at other depths from stretch to
    // stretch.
    auto stepsOutOfSlope = [&] {
        const int middle = (points - 1) / 2 - span / 2, off = std::max(1, span / 4);
        float most = -1e30f;
        std::size_t at = 0;
        for (int i = std::max(span, middle - off); i <= std::min(points - 2 * span - 1, middle + off); ++i)
            if (const float rising = excess(static_cast<std::size_t>(i)); rising > most) {
                most = rising;
                at = static_cast<std::size_t>(i);
            }
        return most >= kSlopeStepShare * profile[at + span];
    };
    // The side's direction and normal, and whether it shows a page's edge along it.
    auto sideHasEdge = [&](const Npoint& a, const Npoint& b, Side& side) {
        // A page running out of the picture has a corner pulled onto its border, and the sides that
        // meet there show the page's edge for part of their length only.
        const int needed = onBorder(a) || onBorder(b) ? kStretchesWithEdgeAtBorder : kStretchesWithEdge;
        const float dx = static_cast<float>(b.x() - a.x()), dy = static_cast<float>(b.y() - a.y());
        const float length = std::hypot(dx, dy);
        if (length < 1) return false;
        // The unit normal that points into the outline.
        float nx = -dy / length, ny = dx / length;
        const float midX = (a.x() + b.x()) / 2.0f, midY = (a.y() + b.y()) / 2.0f;
        if (nx * (centreX - midX) + ny * (centreY - midY) < 0) {
            nx = -nx;
            ny = -ny;
        }
        // A stretch that brightens into the outline has its mean profile across the side, from outside
        // to inside, looked at for a ramp. A side stops being looked at once it is decided.
        int stretches = 0;
        float inside = 0, outside = 0;
        // The light inside the stretches that step down across the side, but up on its line, and how many
        // of those steps lie right on the line, within half a border's width of it.
        std::array<float, kEvidenceStretches> shadedInside;
        int shaded = 0, onLine = 0;
        // The stretches whose far samples step down, and the others that show the border's step only out
        // of the slope of the light about it. The latter count only along a side that some shade
        // darkens inside: in plain light a side set on print would pass for one.
        int down = 0, slopeSteps = 0;
        auto onLineSteps = [&] { return onLine + (down > 0 ? slopeSteps : 0); };
        // The profile across the side at the stretch's every fourth sample, from outside to inside.
        auto readProfile = [&](auto along) {
            std::fill(profile.begin(), profile.end(), 0.0f);
            for (int sample = 0; sample < kEvidenceSamples; sample += kProfileSampleStep) {
                const auto [x, y] = along(sample);
                for (int i = 0; i < points; ++i) {
                    const float offset = -reach + static_cast<float>(i) * spacing;
                    profile[i] += brightness(x + offset * nx, y + offset * ny);
                }
            }
        };
        for (int stretch = 0; stretch < kEvidenceStretches; ++stretch) {
            if (stretches >= needed ||
                std::max(stretches + shaded, onLine + slopeSteps) + kEvidenceStretches - stretch < needed)
                break;
            auto along = [&](int sample) {
                const float t = (stretch + (sample + 0.5f) / kEvidenceSamples) / kEvidenceStretches;
                return std::pair{ a.x() + t * dx, a.y() + t * dy };
            };
            // The far samples, read once: where the step does not show in them, each is weighed again
            // with the two nearer ones.
            std::array<float, kEvidenceSamples> farInside, farOutside;
            float inner = 0, outer = 0;
            for (int sample = 0; sample < kEvidenceSamples; ++sample) {
                const auto [x, y] = along(sample);
                farInside[sample] = farSample(x, y, nx, ny);
                farOutside[sample] = farSample(x, y, -nx, -ny);
                inner += farInside[sample];
                outer += farOutside[sample];
            }
            auto stepsUp = [&] {
                return inner - outer >=
                       std::min(kEdgeBrightening * kEvidenceSamples, kEdgeBrighteningShare * inner);
            };
            if (!stepsUp()) {
                inner = outer = 0;
                for (int sample = 0; sample < kEvidenceSamples; ++sample) {
                    const auto [x, y] = along(sample);
                    inner += deepSample(farInside[sample], x, y, nx, ny);
                    outer += deepSample(farOutside[sample], x, y, -nx, -ny);
                }
                if (!stepsUp()) {
                    // Where a shadow's soft edge runs along the side, the shade inside may leave the
                    // paper darker than the lit ground outside, and the far samples step down; the
                    // border still steps up on the side's line itself, out of the slope of the shade.
                    // Where the soft edge crosses the side, neither far sample is the brighter, and the
                    // slope may outrun the border's step: the step still stands out of the slope.
                    const bool stepsDown =
                        outer - inner >= kShadedStepShare * std::min(kEdgeBrightening * kEvidenceSamples,
                                                                     kEdgeBrighteningShare * inner);
                    readProfile(along);
                    const std::size_t at = steepestRise(nearLine);
                    if (stepsDown && rise(nearLine, at) >= kEdgeBrighteningShare * nearLine[at + span] &&
                        !EdgeSharpness::isRamp(nearLine, span, EdgeSharpness::Carried::Onward)) {
                        shadedInside[shaded++] = inner;
                        const int fromLine = nearFirst + static_cast<int>(at) + span / 2 - (points - 1) / 2;
                        onLine += std::abs(fromLine) <= std::max(1, span / 2);
                    } else {
                        slopeSteps += stepsOutOfSlope();
                    }
                    down += stepsDown;
                    continue;
                }
            }
            readProfile(along);
            // Beside a stripe of the ground along the side, the steepest change may be the stripe's edge
            // outside the page, with the border's step right after it: where the side's line shows a
            // step nearly as steep, that step is the one told from a ramp.
            const std::size_t steepest = steepestRise(profile);
            const bool stepOnLine =
                static_cast<int>(steepest) < (points - 1) / 2 - window &&
                rise(nearLine, steepestRise(nearLine)) >= kStepOnLineShare * rise(profile, steepest);
            if (EdgeSharpness::isRamp(stepOnLine ? nearLine : std::span<const float>(profile), span,
                                      EdgeSharpness::Carried::Onward))
                continue;
            ++stretches;
            inside += inner;
            outside += outer;
        }
        side = { dx / length, dy / length, nx, ny, stretches > 0 ? 1 - outside / inside : 0, false };
        if (stretches >= needed) return true;
        // The step changes sign along the side only where the light does: the paper inside the stretches
        // that step down lies in a shade, darker than where the side steps up; or the border steps up on
        // the side's line in the shade as well.
        // Where the paper lies in the shade all along the side, its border steps up right on the side's
        // line all along it, as print inside, rising here and there, does not.
        if (stretches == 0) {
            side.inShade = true;
            return onLineSteps() >= needed;
        }
        const float lit = (1 - kEdgeBrighteningShare) * inside / static_cast<float>(stretches);
        const int darker = static_cast<int>(std::count_if(shadedInside.begin(), shadedInside.begin() + shaded,
                                                          [lit](float inner) { return inner <= lit; }));
        return stretches + std::max(darker, onLineSteps()) >= needed;
    };
    int sidesInShade = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!sideHasEdge(*corners[i], *corners[(i + 1) % 4], sides[i])) return false;
        sidesInShade += sides[i].inShade;
    }
    // A shadow's edge runs along one side of a page at most.
    if (sidesInShade > 1) return false;
    // The light either side of the side's line past its corner (sense 1 past its end, -1 before its
    // start), where the picture shows enough of it.
    struct Past {
        float inner{ 0 }, outer{ 0 };
        int samples{ 0 };
    };
    // The point on the side's line a sample past its corner.
    auto pastPoint = [&](const Npoint& corner, const Side& side, float sense, int sample) {
        const float gap = 2 * reach, extent = 4 * reach;
        const float distance = sense * (gap + extent * (sample + 0.5f) / kEvidenceSamples);
        return std::pair{ corner.x() + distance * side.ux, corner.y() + distance * side.uy };
    };
    auto past = [&](const Npoint& corner, const Side& side, float sense) {
        Past light;
        for (int sample = 0; sample < kEvidenceSamples; ++sample) {
            const auto [x, y] = pastPoint(corner, side, sense, sample);
            const float insideX = x + reach * side.nx, insideY = y + reach * side.ny;
            const float outsideX = x - reach * side.nx, outsideY = y - reach * side.ny;
            if (!inPicture(insideX, insideY) || !inPicture(outsideX, outsideY)) continue;
            ++light.samples;
            light.inner += brightness(insideX, insideY);
            light.outer += brightness(outsideX, outsideY);
        }
        return light;
    };
    // Whether the picture goes on darkening across the side's line past the corner by this share of
    // what it lacks along the side.
    auto runsOn = [](const Past& light, const Side& side, float share) {
        return light.samples >= kEvidenceSamples / 2 &&
               light.outer <= (1 - share * side.darkening) * light.inner;
    };
    // Whether the light past the corner steps up across the side's line on the line itself, as a page's
    // border goes on into a shadow, rather than beside it (the edge of a stripe of the ground along the
    // side) or over a slope (a shadow's fall-off on the ground).
    auto stepsOnLine = [&](const Npoint& corner, const Side& side, float sense) {
        std::fill(profile.begin(), profile.end(), 0.0f);
        for (int sample = 0; sample < kEvidenceSamples; ++sample) {
            const auto [x, y] = pastPoint(corner, side, sense, sample);
            for (int i = 0; i < points; ++i) {
                const float offset = -reach + static_cast<float>(i) * spacing;
                profile[i] += brightness(x + offset * side.nx, y + offset * side.ny);
            }
        }
        const float middle =
            -reach + (static_cast<float>(steepestRise(profile)) + 0.5f * static_cast<float>(span)) * spacing;
        return std::fabs(middle) <= kStepOffLine * reach &&
               !EdgeSharpness::isRamp(profile, span, EdgeSharpness::Carried::BothWays);
    };
    // Where a band of shadow cuts across the page, the outline of its lit part has corners where the
    // band's edge meets the page's border, and both run on past them: the border into the shadow, the
    // band's edge over the ground. Past a page's own corner there is only ground: whatever darkens
    // across both lines there is the ground's, and the border steps on neither.
    for (std::size_t i = 0; i < 4; ++i) {
        const Side& before = sides[(i + 3) % 4];
        const Side& after = sides[i];
        // Running on by a share implies running on by any smaller one: the other side is looked at
        // only where this one runs on by the least share that matters.
        const float least = doubt ? kDoubtfulRunOnShare : kRunOnShare;
        const Past pastEnd = past(*corners[i], before, 1.0f);
        if (!runsOn(pastEnd, before, least)) continue;
        const Past pastStart = past(*corners[i], after, -1.0f);
        if (!runsOn(pastStart, after, least)) continue;
        if (!stepsOnLine(*corners[i], before, 1.0f) && !stepsOnLine(*corners[i], after, -1.0f)) continue;
        if (runsOn(pastEnd, before, kRunOnShare) && runsOn(pastStart, after, kRunOnShare)) return false;
        *doubt = true;
    }
    return true;
}

std::vector<EdgeLine> CornerFinderV2::sideLines(std::optional<std::vector<EdgePoint>>& points, int middle,
                                                int lowLim, int highLim) const {
    std::vector<EdgePoint> none;
    std::optional<std::vector<EdgeLine>> lines =
        rankedLines(points ? *points : none, middle, lowLim, highLim);
    return lines ? *lines : std::vector<EdgeLine>{ EdgeLine::defaultLine(lowLim, highLim) };
}

CornerFinderV2::Quadrants CornerFinderV2::quadrants() const {
    const double halfWidth = static_cast<float>(m_image->width * 0.5);
    const double halfHeight = static_cast<float>(m_image->height * 0.5);
    const platform::Size size{ halfWidth, halfHeight };
    return { { { 0, 0 }, size },
             { { halfWidth, 0 }, size },
             { { 0, halfHeight }, size },
             { { halfWidth, halfHeight }, size } };
}

void CornerFinderV2::preferEdgesAlongTheirSides(SideLines& sides) const {
    const auto [topLeft, topRight, bottomLeft, bottomRight] = quadrants();
    // The contrast along a side line between the corners it makes with its two neighbours.
    auto alongHorizontal = [&](const EdgeLine& line, const EdgeLine& left, const EdgeLine& right, bool top) {
        return evaluateEdgeFrom(cornerPoint(line, left, top ? topLeft : bottomLeft),
                                cornerPoint(line, right, top ? topRight : bottomRight));
    };
    auto alongVertical = [&](const EdgeLine& line, const EdgeLine& top, const EdgeLine& bottom, bool left) {
        return evaluateEdgeFrom(cornerPoint(top, line, left ? topLeft : topRight),
                                cornerPoint(bottom, line, left ? bottomLeft : bottomRight));
    };
    preferEdgeAlongSide(sides.top, [&](const EdgeLine& line) {
        return alongHorizontal(line, sides.left.front(), sides.right.front(), true);
    });
    preferEdgeAlongSide(sides.bottom, [&](const EdgeLine& line) {
        return alongHorizontal(line, sides.left.front(), sides.right.front(), false);
    });
    preferEdgeAlongSide(sides.left, [&](const EdgeLine& line) {
        return alongVertical(line, sides.top.front(), sides.bottom.front(), true);
    });
    preferEdgeAlongSide(sides.right, [&](const EdgeLine& line) {
        return alongVertical(line, sides.top.front(), sides.bottom.front(), false);
    });
}

void CornerFinderV2::preferEdgeAlongSide(std::vector<EdgeLine>& lines,
                                         const std::function<float(const EdgeLine&)>& contrast) {
    if (lines.size() < 2) return;
    const float incumbent = contrast(lines.front());
    float strongest = kClearlyStronger * incumbent;
    std::size_t chosen = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].value < kRunnerUpShare * lines.front().value) break;
        const float along = contrast(lines[i]);
        if (along > strongest) {
            strongest = along;
            chosen = i;
        }
    }
    std::rotate(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(chosen),
                lines.begin() + static_cast<std::ptrdiff_t>(chosen) + 1);
}

Npoint CornerFinderV2::cornerPoint(const EdgeLine& hLine, const EdgeLine& vLine,
                                   const platform::Rect& area) const {
    bool pulled = false;
    platform::Point point = meetingPoint(hLine, vLine, m_image->width, m_image->height, area, pulled);
    return Npoint(static_cast<int>(point.x), static_cast<int>(point.y));
}

void CornerFinderV2::setCorner(Npoint& corner, const EdgeLine& hLine, const EdgeLine& vLine,
                               const platform::Rect& area) {
    platform::Point point = computeIntersectionHLine(hLine, vLine, m_image->width, m_image->height, area);
    corner.setX(static_cast<int>(point.x));
    corner.setY(static_cast<int>(point.y));
}

std::optional<std::vector<EdgePoint>> CornerFinderV2::findEdgePoints(int side) const {
    const int width = m_image->width;
    const int height = m_image->height;
    if (width < kMinimumSide || height < kMinimumSide) return std::nullopt;
    const bool vertical = side != kTopSide && side != kBottomSide;
    const bool fromFarBorder = side != kTopSide && side != kLeftSide;
    const int length = vertical ? width : height;
    EdgeScanLine scanLine(length / 2);
    if (!scanLine.valid()) {
        platform::Console::write("Memory allocation failed.");
        return std::nullopt;
    }
    const std::ptrdiff_t inward = vertical ? 4 : static_cast<std::ptrdiff_t>(m_image->bytesPerRow);
    const std::ptrdiff_t step = fromFarBorder ? -inward : inward;
    const int start = fromFarBorder ? length - 1 : 0;
    std::vector<EdgePoint> points;
    points.reserve(100);
    // 17 lines at 10%, 15%, ... 90% across the side, the fractions stepped in single precision.
    for (float fraction = 0.1f; fraction < 0.91; fraction = static_cast<float>(fraction + 0.05)) {
        const int across = static_cast<int>(static_cast<float>(vertical ? height : width) * fraction);
        const std::uint8_t* first = vertical ? pixel(start, across) : pixel(across, start);
        scanLine.scan(first, step, [&](int index, int value) {
            points.push_back(EdgePoint{ .c1 = across,
                                        .c2 = fromFarBorder ? start - index : index,
                                        .value = value,
                                        .vertical = vertical });
        });
    }
    return points;
}

std::optional<EdgeLine> CornerFinderV2::computeBestLines(std::vector<EdgePoint>& points, int middle,
                                                         int lowLim, int highLim) const {
    std::optional<std::vector<EdgeLine>> lines = rankedLines(points, middle, lowLim, highLim);
    if (!lines) return std::nullopt;
    return lines->front();
}

std::optional<std::vector<EdgeLine>> CornerFinderV2::rankedLines(std::vector<EdgePoint>& points, int middle,
                                                                 int lowLim, int highLim) const {
    const std::vector<EdgeLine> fallback{ EdgeLine::defaultLine(lowLim, highLim) };
    if (points.size() < 2) return fallback;
    EdgeLineSearch search(choosePoints(points, middle), lowLim, highLim);
    if (!search.valid()) {
        platform::Console::write("Memory allocation failed");
        return std::nullopt;
    }
    std::vector<EdgeLine> lines = search.bestLines(kAlternativeLines);
    return lines.empty() ? fallback : lines;
}

platform::Point CornerFinderV2::computeIntersectionHLine(const EdgeLine& hLine, const EdgeLine& vLine,
                                                         int width, int height, const platform::Rect& area) {
    bool pulled = false;
    platform::Point point = meetingPoint(hLine, vLine, width, height, area, pulled);
    if (pulled) m_overLimits = true;
    return point;
}

platform::Point CornerFinderV2::meetingPoint(const EdgeLine& hLine, const EdgeLine& vLine, int width,
                                             int height, const platform::Rect& area, bool& pulled) {
    const float areaX = static_cast<float>(area.origin.x);
    const float areaY = static_cast<float>(area.origin.y);
    const float areaWidth = static_cast<float>(area.size.width);
    const float areaHeight = static_cast<float>(area.size.height);
    const double determinant = 1.0 - hLine.slope * vLine.slope;
    if (std::fabs(static_cast<float>(determinant)) < 0.2) {
        return { static_cast<float>(areaX + areaWidth * 0.5), static_cast<float>(areaY + areaHeight * 0.5) };
    }
    // The lines as y = hs * x + bh and x = vs * y + bv.
    const float bh = hLine.coef - hLine.slope * static_cast<float>(width / 2);
    const float bv = vLine.coef - vLine.slope * static_cast<float>(height / 2);
    const float x = static_cast<float>((vLine.slope * bh + bv) / determinant);
    const float y = static_cast<float>((bh + hLine.slope * bv) / determinant);
    return { pullInto(x, areaX, areaWidth, pulled), pullInto(y, areaY, areaHeight, pulled) };
}

float CornerFinderV2::pullInto(float value, float start, float extent, bool& pulled) {
    const double last = static_cast<double>(start + extent) - 1.0;
    if (value < start) {
        pulled = true;
        return start;
    }
    if (value > last) {
        pulled = true;
        return static_cast<float>(last);
    }
    return value;
}

float CornerFinderV2::evaluateEdgeFrom(const Npoint& a, const Npoint& b) const {
    const int width = m_image->width;
    const int height = m_image->height;
    if (width < 1 || height < 1) return 0.0f;
    const std::int64_t dx = static_cast<std::int64_t>(a.x()) - b.x();
    const std::int64_t dy = static_cast<std::int64_t>(a.y()) - b.y();
    const bool alongX = std::llabs(dx) > std::llabs(dy);
    // Along: the walk's axis; across: the axis on which the two compared pixels lie.
    auto along = [alongX](const Npoint& p) -> std::int64_t { return alongX ? p.x() : p.y(); };
    auto across = [alongX](const Npoint& p) -> std::int64_t { return alongX ? p.y() : p.x(); };
    const Npoint& start = along(b) < along(a) ? b : a;
    const Npoint& end = &start == &a ? b : a;
    const int acrossSize = alongX ? height : width;
    // The ends are not sampled, and neither is anything off the image, wherever the ends lie.
    const std::int64_t first = std::max<std::int64_t>(along(start) + 1, 0);
    const std::int64_t last = std::min<std::int64_t>(along(end) - 1, (alongX ? width : height) - 1);
    const float span = static_cast<float>(along(end) - along(start));
    const float acrossStart = static_cast<float>(across(start));
    const float acrossSpan = static_cast<float>(across(end) - across(start));
    ContrastSums sums;
    for (std::int64_t position = first; position <= last; ++position) {
        const float t = static_cast<float>(position - along(start)) / span;
        const float exact = std::clamp(acrossStart + t * acrossSpan + 0.5f, -1.0f, acrossSize + 1.0f);
        const int centre = static_cast<int>(exact);
        const int before = std::clamp(centre - kContrastReach, 0, acrossSize - 1);
        const int after = std::clamp(centre + kContrastReach, 0, acrossSize - 1);
        const int u = static_cast<int>(position);
        sums.add(alongX ? pixel(u, before) : pixel(before, u), alongX ? pixel(u, after) : pixel(after, u));
    }
    return sums.score();
}

void CornerFinderV2::evaluteEdges(const Tetragon& outline) {
    auto contrast = [this](const std::shared_ptr<Npoint>& a, const std::shared_ptr<Npoint>& b) {
        return a && b ? evaluateEdgeFrom(*a, *b) : 0.0f;
    };
    m_topValue = contrast(outline.tlCorner(), outline.trCorner());
    m_leftValue = contrast(outline.tlCorner(), outline.blCorner());
    m_rightValue = contrast(outline.trCorner(), outline.brCorner());
    m_bottomValue = contrast(outline.blCorner(), outline.brCorner());
}

const std::uint8_t* CornerFinderV2::pixel(int x, int y) const {
    return m_image->data + static_cast<std::ptrdiff_t>(y) * m_image->bytesPerRow +
           4 * static_cast<std::ptrdiff_t>(x);
}

}  // namespace folivan

#pragma once
// Generated test pictures for the page-edge detector: the camera layer's scene drawing (a sheet of paper
// on a background, with the page's true corners), held in a record the detector reads. Built on the
// test's thread; the scene owns its pixels and lends them to its record.

#include <cstdint>
#include <vector>

#include "imaging/kes_image.h"
#include "platform/media/SceneRenderer.h"

namespace folivan::testing {

using platform::PageContent;
using platform::SceneBackground;
using platform::SceneColour;
using platform::SceneCorners;
using platform::SceneDescription;
using platform::ScenePoint;

class SyntheticScene {
public:
    explicit SyntheticScene(const SceneDescription& description);

    SyntheticScene(const SyntheticScene&) = delete;
    SyntheticScene& operator=(const SyntheticScene&) = delete;

    // A record that borrows the scene's pixels (ownsData 0), alive as long as the scene.
    kes_image_struct* record() { return &m_record; }
    const SceneCorners& corners() const { return m_description.corners; }
    const SceneDescription& description() const { return m_description; }

    static SceneCorners rotatedPage(ScenePoint centre, double width, double height, double degrees) {
        return platform::SceneRenderer::rotatedPage(centre, width, height, degrees);
    }
    static SceneCorners alignedPage(int frameWidth, int frameHeight, int margin) {
        return platform::SceneRenderer::alignedPage(frameWidth, frameHeight, margin);
    }

private:
    SceneDescription m_description;
    std::vector<std::uint8_t> m_pixels;
    kes_image_struct m_record;
};

}  // namespace folivan::testing

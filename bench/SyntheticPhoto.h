#pragma once
// The photo the page benchmarks process: 12 megapixels (4000 x 3000), a printed sheet of text turned by
// 5 degrees on a textured ground under a lighting gradient, as a JPEG at the original's quality 0.95,
// with its corner string (top left, top right, bottom left, bottom right in photo pixels). Made once.

#include <string>

#include "imaging/kes_image_convert.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/JpegCodec.h"
#include "tests/support/SyntheticScene.h"

namespace folivan::bench {

struct Photo {
    platform::Data jpeg;
    std::string corners;
};

inline const Photo& syntheticPhoto() {
    static const Photo made = [] {
        folivan::testing::SceneDescription description;
        description.width = 4000;
        description.height = 3000;
        description.corners = folivan::testing::SyntheticScene::rotatedPage({ 2000, 1500 }, 1824, 2580, 5);
        description.content = folivan::testing::PageContent::Text;
        description.background = folivan::testing::SceneBackground::Textured;
        description.lightingGradient = true;
        description.pixelFormat = KES_PIXEL_RGBA;
        folivan::testing::SyntheticScene scene(description);
        Photo result;
        result.jpeg = *platform::JpegCodec::encode(*kes_image_to_uiimage(scene.record()), 0.95);
        for (const auto& corner : scene.corners()) {
            if (!result.corners.empty()) result.corners += "|";
            result.corners += platform::stringFromPoint({ corner.x, corner.y });
        }
        return result;
    }();
    return made;
}

}  // namespace folivan::bench

#pragma once
// The outline of the page in the generated scene's last frame, as the viewfinder is given it.

#include <cmath>
#include <memory>

#include "imaging/Tetragon.h"
#include "platform/media/SceneFrameSource.h"

namespace folivan {

inline std::shared_ptr<Tetragon> sceneOutline(const platform::SceneFrameSource& source) {
    const auto found = source.lastCorners();
    auto outline = std::make_shared<Tetragon>();
    outline->setTlCorner(Npoint::pointWithX(std::lround(found[0].x), std::lround(found[0].y)));
    outline->setTrCorner(Npoint::pointWithX(std::lround(found[1].x), std::lround(found[1].y)));
    outline->setBlCorner(Npoint::pointWithX(std::lround(found[2].x), std::lround(found[2].y)));
    outline->setBrCorner(Npoint::pointWithX(std::lround(found[3].x), std::lround(found[3].y)));
    return outline;
}

}  // namespace folivan

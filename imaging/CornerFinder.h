#pragma once
// The interface of page-edge detectors: an image to analyse, the points found on the way and the page
// outline. CornerFinderV2 is the detector in use; these defaults do nothing. A detector belongs to its
// caller and runs on the caller's thread.

#include <memory>
#include <vector>

#include "imaging/EdgePoint.h"
#include "imaging/Tetragon.h"
#include "imaging/kes_image.h"

namespace folivan {

class CornerFinder {
  public:
    virtual ~CornerFinder() = default;

    virtual kes_image_struct* image() const { return nullptr; }
    virtual void setImage(kes_image_struct*) {}
    virtual std::shared_ptr<std::vector<EdgePoint>> debugPoints() const { return nullptr; }
    virtual void setDebugPoints(std::shared_ptr<std::vector<EdgePoint>>) {}

    // The page outline found in image(), or null.
    virtual std::shared_ptr<Tetragon> computeCorners() { return nullptr; }
};

}  // namespace folivan

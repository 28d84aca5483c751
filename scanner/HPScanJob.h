#pragma once
// One scan job, and at the same time the scan ticket it was made from: a plain record that HPScan
// allocates (newScanJob) and frees (discardScanJob), linked into the engine's job list. Text fields point
// at constant strings and own nothing. Main thread only.

#include <cstdint>

namespace folivan {

struct HPScanJob {
    std::int32_t jobID;
    std::uint32_t pixelsPerLine;
    std::uint32_t numberOfLines;
    std::uint32_t bytesPerLine;
    const char* imageFormat;
    std::int32_t compressionQuality;
    std::int32_t imagesToTransfer;
    const char* inputSource;
    const char* contentType;
    std::int32_t documentWidth;
    std::int32_t documentHeight;
    const char* documentSizeAutoDetect;
    const char* autoExposure;
    std::int32_t contrast;
    std::int32_t scanRegionXOffset;
    std::int32_t scanRegionYOffset;
    std::int32_t scanRegionWidth;
    std::int32_t scanRegionHeight;
    const char* colorFormat;
    std::int32_t resolutionWidth;
    std::int32_t resolutionHeight;
    std::int32_t retivalTimeout;
    const char* disablePostProcessing;
    HPScanJob* next;
};

}  // namespace folivan

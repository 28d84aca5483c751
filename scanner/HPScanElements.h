#pragma once
// A scanner's capabilities and state as the reply parser fills them from a capabilities reply: plain
// records kept in the parser and valid until its next parse. Main thread only.

#include <cstdint>

namespace folivan {

// The two values of HPScanElements::state, compared by identity.
extern const char* const HPScanStateProcessing;
extern const char* const HPScanStateIdle;

// One input source; sizes in thousandths of an inch, resolutions (optical) in dots per inch.
struct HPScanSource {
    bool exist;
    bool hasFlatbed;
    bool hasDuplex;
    bool hasPaper;
    std::uint32_t minWidth;
    std::uint32_t minHeight;
    std::uint32_t maxWidth;
    std::uint32_t maxHeight;
    std::uint32_t resolutionWidth;
    std::uint32_t resolutionHeight;
};

struct HPScanElements {
    bool hasJFIF;
    bool hasHPRAW;
    bool hasQualityFactor;
    bool hasAutoSizeDetection;
    bool hasBlackandWhite1;
    bool hasGrayScale8;
    bool hasRGB24;
    bool scanToAvailable;
    HPScanSource platen;
    HPScanSource adf;
    std::uint32_t feederCapacity;
    std::uint32_t duplexRotation;
    std::uint32_t rotation;
    const char* state;
    char model[24];
};

}  // namespace folivan

#pragma once
// JPEG fixtures made in the test with TurboJPEG: raw pixels of a TurboJPEG pixel format compressed at
// quality 95 with the given chroma subsampling and TurboJPEG flags.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <vector>

#include "platform/foundation/Value.h"

namespace folivan::testing {

inline platform::Data compressed(const std::vector<std::uint8_t>& pixels, int width, int height, int format,
                                 int subsampling, int flags = 0) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(handle, pixels.data(), width, 0, height, format, &jpeg, &size, subsampling, 95, flags),
              0);
    platform::Data file(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return file;
}

}  // namespace folivan::testing

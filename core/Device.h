#pragma once
// Questions about the hardware model ("iPhone5,2", "iPad3,4", "x86_64") and the system version
// ("6.1.3"), as class operations. The model is read once by detectDevice(); later answers come from that
// reading. Safe from any thread once detected (detection itself runs at launch on the main thread).

#include <string>

namespace folivan {

class Device {
public:
    static std::string machine();
    // Reads the model again and records its kind and first two numbers.
    static void detectDevice();

    static bool isIPad();
    static bool isIPad3OrBetter();
    static bool isIPhone3GSorBetter();
    static bool isIPhone4orBetter();
    static bool isIPhone4SorBetter();
    static bool isIPhone5orBetter();
    static bool isIPod4orBetter();
    static bool is4InchDisplay();

    // Writes the parts of the system version; each pointer may be null (a null major writes nothing).
    static void getIosVersionMajor(int* major, int* minor, int* miminor);
    static bool isIos3orOlder();
    static bool isIos4orNewer();
    static bool isIos5orNewer();
    static bool newCameraFeatureSupported();
    static bool supportsPhotoModeVideo();

    static void logSomeMemoryStats();
};

}  // namespace folivan

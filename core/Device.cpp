/*
 * Answers questions about the hardware model and the system version from the strings in the device
 * profile. The model is parsed into process-wide atomics, on demand if nobody has done it yet, and
 * the model questions compare those numbers. The version is not kept: each version question parses
 * the string again. A separate operation writes the process's memory use to the console.
 */
#include "core/Device.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/Log.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DeviceProfile.h"

namespace folivan {
namespace {

// Each field can be read alone without a lock, but the group is not updated as one unit.
struct Detected {
    std::atomic<bool> detected{ false };
    std::atomic<bool> isIPod{ false };
    std::atomic<bool> isIPad{ false };
    std::atomic<int> major{ 0 };
    std::atomic<int> minor{ 0 };
};

Detected& state() {
    static Detected detected;
    return detected;
}

const Detected& detected() {
    // Threads that arrive here together may each run the detection; they parse the same profile,
    // so repeating it does no harm as long as the model stays the same.
    if (!state().detected) Device::detectDevice();
    return state();
}

// The value of the run of digits that starts at or after position, which moves past it.
int nextNumber(const std::string& s, size_t& position) {
    while (position < s.size() && !std::isdigit(static_cast<unsigned char>(s[position]))) ++position;
    // In "iPhone5,2" the first call returns 5 and stops at the comma; the second skips the comma
    // and returns 2. When no digits are left the answer is 0.
    size_t start = position;
    while (position < s.size() && std::isdigit(static_cast<unsigned char>(s[position]))) ++position;
    if (start == position) return 0;
    // Cut to nine digits, at most 999999999, so the value fits an int.
    return std::atoi(s.substr(start, std::min<size_t>(position - start, 9)).c_str());
}

int systemMajor() {
    int major = 0, minor = 0, miminor = 0;
    Device::getIosVersionMajor(&major, &minor, &miminor);
    return major;
}

}  // namespace

std::string Device::machine() { return platform::DeviceProfile::current().model; }

void Device::detectDevice() {
    std::string s = machine();
    auto& d = state();
    // A prefix test: a model shorter than four characters simply compares unequal.
    d.isIPod = s.compare(0, 4, "iPod") == 0;
    d.isIPad = s.compare(0, 4, "iPad") == 0;
    size_t position = 0;
    d.major = nextNumber(s, position);
    d.minor = nextNumber(s, position);
    // Set last, so a thread that sees it true also finds the fields above filled in.
    d.detected = true;
    KES_LOG("hw.machine string = %@", s);
    KES_LOG("ipod:%d ipad:%d major:%d minor:%d", d.isIPod.load(), d.isIPad.load(), d.major.load(),
            d.minor.load());
}

bool Device::isIPad() { return detected().isIPad; }
bool Device::isIPad3OrBetter() { return detected().isIPad && detected().major >= 2 && detected().minor >= 2; }
// Model numbers differ from the product's name: the 3GS is "iPhone2,1", the 4 is "iPhone3,x" and
// the 4S "iPhone4,1", hence the limits 1, 2 and 3.
bool Device::isIPhone3GSorBetter() { return !detected().isIPod && detected().major > 1; }
bool Device::isIPhone4orBetter() { return !detected().isIPod && detected().major > 2; }
bool Device::isIPhone4SorBetter() { return !detected().isIPod && detected().major > 3; }
bool Device::isIPhone5orBetter() { return !detected().isIPod && detected().major > 4; }
bool Device::isIPod4orBetter() { return detected().isIPod && detected().major > 3; }

bool Device::is4InchDisplay() {
    auto screen = platform::DeviceProfile::current().screenSize;
    // A profile without a screen size answers false.
    return screen && screen->second == 568.0;
}

void Device::getIosVersionMajor(int* major, int* minor, int* miminor) {
    // An empty version sets major to 0 and leaves the other two untouched, and a null minor leaves
    // miminor untouched, so callers set their variables to 0 first.
    if (!major) return;
    *major = 0;
    std::string v = platform::DeviceProfile::current().systemVersion;
    if (v.empty()) return;
    *major = std::atoi(v.c_str());
    if (!minor) return;
    *minor = 0;
    size_t dot = v.find('.');
    if (dot != std::string::npos) {
        // For "6.1.3" the rest is "1.3": atoi stops at the dot and gives 1, and the text after
        // that dot gives 3. "7" has no dot, so both are 0.
        std::string rest = v.substr(dot + 1);
        *minor = std::atoi(rest.c_str());
        if (miminor) {
            *miminor = 0;
            size_t second = rest.find('.');
            if (second != std::string::npos) *miminor = std::atoi(rest.c_str() + second + 1);
        }
    } else if (miminor) {
        *miminor = 0;
    }
    if (miminor) KES_LOG("ios version %d.%d.%d", *major, *minor, *miminor);
}

bool Device::isIos3orOlder() {
    int major = systemMajor();
    // The lower limit keeps an unknown version, which reads as 0, from counting as an old one.
    return major >= 1 && major <= 3;
}
bool Device::isIos4orNewer() { return systemMajor() > 3; }
bool Device::isIos5orNewer() { return systemMajor() > 4; }
bool Device::newCameraFeatureSupported() { return systemMajor() > 3; }

bool Device::supportsPhotoModeVideo() {
    int major = 0, minor = 0, miminor = 0;
    getIosVersionMajor(&major, &minor, &miminor);
    // True from 4.2 on: 4.1 fails and 5.0 passes by its major number alone.
    return major > 4 || (major == 4 && minor > 1);
}

void Device::logSomeMemoryStats() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    // The first two numbers are the total and the resident size, counted in pages.
    if (!(statm >> pages >> resident)) {
        platform::Console::write("Failed to get mem info");
        return;
    }
    double pageBytes = static_cast<double>(::sysconf(_SC_PAGESIZE));
    char line[64];
    // With 4096-byte pages, 5000 resident pages are 20480000 bytes and print as 19.53 MB.
    std::snprintf(line, sizeof line, "resident memory = %.2f MB", resident * pageBytes / 1048576.0);
    platform::Console::write(line);
    std::snprintf(line, sizeof line, "virtual memory = %.2f MB", pages * pageBytes / 1048576.0);
    platform::Console::write(line);
}

}  // namespace folivan

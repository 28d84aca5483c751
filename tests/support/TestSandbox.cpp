#include "tests/support/TestSandbox.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

namespace folivan::testing {

// A folder in memory where there is one: the system's code still syncs what it writes, but a test does not
// wait on a loaded disk for it. FOLIVAN_TEST_FOLDER names another place, the disk's for instance.
static std::filesystem::path temporaryPlace() {
    if (const char* place = std::getenv("FOLIVAN_TEST_FOLDER"); place && *place) return place;
    struct statfs memory {};
    if (::statfs("/dev/shm", &memory) == 0 && memory.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

std::string makeTemporaryFolder(const std::string& prefix) {
    std::string pattern = (temporaryPlace() / (prefix + "-XXXXXX")).string();
    char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

void TestSandbox::SetUp() {
    m_root = makeTemporaryFolder("folivan-test");
    platform::Sandbox::setRoot(m_root);
    platform::UserDefaults::standard().reload();
    prepareSandbox();
}

void TestSandbox::TearDown() {
    platform::Clock::useRealTime();
    // Unsaved defaults go with the sandbox; otherwise the write at exit would make its folder again.
    platform::UserDefaults::standard().reload();
    restoreSandbox();
    std::error_code error;
    std::filesystem::remove_all(m_root, error);
}

void TestSandbox::relaunch() {
    platform::UserDefaults::standard().synchronize();
    platform::UserDefaults::standard().reload();
}

}  // namespace folivan::testing

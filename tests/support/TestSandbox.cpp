#include "tests/support/TestSandbox.h"

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

namespace folivan::testing {

std::string makeTemporaryFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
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

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/services/Launcher.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

class LauncherTest : public folivan::testing::TestSandbox {
protected:
    void TearDown() override {
        Launcher::setRecorder({});
        if (!m_savedPath.empty()) setenv("PATH", m_savedPath.c_str(), 1);
        TestSandbox::TearDown();
    }
    std::string m_savedPath;
};

TEST_F(LauncherTest, ARecorderTakesTheTargetsInsteadOfTheDesktop) {
    std::vector<std::string> opened;
    Launcher::setRecorder([&](const std::string& target) { opened.push_back(target); });
    EXPECT_TRUE(Launcher::open("https://store.example/app/1"));
    EXPECT_FALSE(Launcher::open("--help")) << "would be read as an option";
    EXPECT_FALSE(Launcher::open(""));
    EXPECT_EQ(opened, (std::vector<std::string>{ "https://store.example/app/1" }));
}

// A stand-in xdg-open on the PATH writes down its arguments: the URL arrives whole, as one argument, and
// nothing in it reaches a shell.
TEST_F(LauncherTest, SpawnsXdgOpenWithTheTargetAsItsOneArgument) {
    std::string bin = m_root + "/bin", record = m_root + "/arguments", marker = m_root + "/pwned";
    std::filesystem::create_directories(bin);
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record << ".partial'\nmv '" << record
               << ".partial' '" << record << "'\n";
    }
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + m_savedPath).c_str(), 1);

    std::string url = "https://a.example/x?a=1&b=2;touch " + marker + " $(touch " + marker + ")";
    ASSERT_TRUE(Launcher::open(url));
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace platform

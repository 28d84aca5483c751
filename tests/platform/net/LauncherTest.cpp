#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/foundation/RunLoop.h"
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
    // Puts a folder first on the PATH whose xdg-open is a shell script of that body (none when empty).
    void useOpener(const std::string& body, bool onlyIt = false) {
        std::string bin = m_root + "/bin";
        std::filesystem::create_directories(bin);
        if (!body.empty()) {
            std::ofstream script(bin + "/xdg-open");
            script << "#!/bin/sh\n" << body << "\n";
            script.close();
            ::chmod((bin + "/xdg-open").c_str(), 0755);
        }
        if (m_savedPath.empty()) m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (onlyIt ? bin : bin + ":" + m_savedPath).c_str(), 1);
    }
    std::string m_savedPath;
};

// What xdg-open's exit tells, as a person would be told it: its status once it ends, whether it is there
// at all, and whether the target could be given to it.
TEST_F(LauncherTest, AnOpenWithACompletionIsToldHowXdgOpenEnded) {
    const struct {
        const char* name;
        std::string script;
        bool onlyIt;
        std::string target;
        Launcher::Outcome outcome;
    } cases[] = {
        { "handled", "exit 0", false, "https://a.example/", Launcher::Outcome::Opened },
        // xdg-open's status when no application takes the address.
        { "no handler", "echo 'xdg-open: no method available' >&2; exit 4", false, "itms-apps://a.example/x",
          Launcher::Outcome::Failed },
        { "not installed", "", true, "https://a.example/", Launcher::Outcome::NoOpener },
        { "an option", "exit 0", false, "--version", Launcher::Outcome::Refused },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_root + "/bin");
        useOpener(c.script, c.onlyIt);
        std::optional<Launcher::Outcome> told;
        Launcher::open(c.target, [&](Launcher::Outcome outcome) { told = outcome; });
        EXPECT_FALSE(told) << "told before the main loop turned";
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return told.has_value(); }, 10));
        EXPECT_EQ(*told, c.outcome);
        EXPECT_EQ(Launcher::failureMessage(c.target, *told).empty(), c.outcome == Launcher::Outcome::Opened);
    }
    EXPECT_EQ(Launcher::failureMessage("itms-apps://a.example/x", Launcher::Outcome::Failed),
              "itms-apps://a.example/x could not be opened: no application of this desktop opens it.");
    EXPECT_EQ(Launcher::failureMessage("https://a.example/", Launcher::Outcome::NoOpener),
              "https://a.example/ could not be opened: xdg-open, which hands addresses to the desktop's "
              "applications, is not installed.");
}

// A handler that stays in the foreground (a browser started by xdg-open itself) is not waited out: the
// main loop goes on turning meanwhile, and the open counts as done once the wait ends.
TEST_F(LauncherTest, AnOpenerThatDoesNotEndIsNotWaitedForOnTheMainLoop) {
    const std::string pidFile = m_root + "/opener.pid";
    useOpener("echo $$ > '" + pidFile + "'; exec sleep 30");
    std::optional<Launcher::Outcome> told;
    const auto start = std::chrono::steady_clock::now();
    Launcher::open("https://a.example/", [&](Launcher::Outcome outcome) { told = outcome; });
    int turns = 0;
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            ++turns;
            return told.has_value();
        },
        Launcher::openTimeout + 5));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(*told, Launcher::Outcome::Opened);
    EXPECT_GE(waited, Launcher::openTimeout - 0.1);
    EXPECT_GT(turns, 20) << "the main loop stood still while xdg-open ran";
    std::ifstream pid(pidFile);
    pid_t opener = 0;
    ASSERT_TRUE(pid >> opener);
    ::kill(opener, SIGTERM);
}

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

// The program in a desktop window: on SDL's offscreen driver, under an X server of the test's own (Xvfb),
// and headless wherever there is no desktop to show it on. Each run of the program is a fresh process.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/AppDelegate.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PngCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DesktopDisplay.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/XServer.h"

namespace folivan {
namespace {

using platform::DesktopDisplay;
using testing::XServer;

// What the program's window shows, read back from SDL; the test leaves it in its working folder.
constexpr const char* pictureName = "folivan-window.png";
constexpr const char* closedKey = "desktop_test_closed";

class DesktopWindowTest : public testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        // A fresh process rather than a fork: the threads earlier tests left would not exist in the child.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        platform::DeviceProfile profile = platform::DeviceProfile::current();
        profile.screenSize = std::pair{ 320.0, 568.0 };
        profile.screenScale = 2;
        platform::DeviceProfile::setCurrent(profile);
        for (const char* name : { "SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "FOLIVAN_HEADLESS" })
            unsetenv(name);
    }

    // In the child: the program runs; step is called every 20 ms on its main loop until it answers true.
    // Ends the process with code unless the program's own status was not 0.
    [[noreturn]] void runProgram(const std::function<bool()>& step, const std::function<int()>& code) {
        platform::ConsoleCapture::start();
        auto timer = platform::RunLoop::main().schedule(0.02, true, [step, done = false]() mutable {
            if (!done) done = step();
        });
        int status = AppDelegate::main({});
        timer->invalidate();
        int result = status != 0 ? status : code();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
        _exit(result);
    }

    // Once the window has been drawn: its picture is kept, a setting left unsaved, and the window closed.
    // The setting on disk afterwards shows that the termination path ran.
    [[noreturn]] void closeOnceShown(bool keepPicture) {
        runProgram(
            [keepPicture] {
                auto* window = platform::Application::shared().keyWindow();
                if (!window || DesktopDisplay::framesDrawn(*window) == 0) return false;
                if (keepPicture) {
                    auto picture = DesktopDisplay::readBack(*window);
                    auto png = picture ? platform::PngCodec::encode(*picture) : std::nullopt;
                    if (png) platform::writeFileAtomically(pictureName, *png);
                }
                platform::UserDefaults::standard().set(closedKey, true);
                SDL_Event close{};
                close.type = SDL_WINDOWEVENT;
                close.window.event = SDL_WINDOWEVENT_CLOSE;
                close.window.windowID = DesktopDisplay::desktopWindowID(*window);
                SDL_PushEvent(&close);
                return true;
            },
            [] {
                platform::UserDefaults::standard().reload();
                return platform::UserDefaults::standard().boolForKey(closedKey) ? 0 : 3;
            });
    }

    // Half a second into the run: whether a desktop window was opened, then a stop as SIGTERM gives one.
    [[noreturn]] void expectHeadless(size_t consoleLines) {
        auto opened = std::make_shared<bool>(true);
        runProgram(
            [opened, turns = 0]() mutable {
                if (++turns < 25) return false;
                auto* window = platform::Application::shared().keyWindow();
                *opened =
                    DesktopDisplay::isStarted() || (window && DesktopDisplay::desktopWindowID(*window) != 0);
                platform::RunLoop::main().stop();
                return true;
            },
            [opened, consoleLines] {
                size_t lines = 0;
                for (const auto& line : platform::ConsoleCapture::lines())
                    if (line.find("No desktop display") != std::string::npos) ++lines;
                return *opened ? 4 : lines != consoleLines ? 5 : 0;
            });
    }
};

TEST_F(DesktopWindowTest, OnTheOffscreenDriverClosingTheWindowEndsTheProgramCleanly) {
    std::filesystem::remove(pictureName);
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            closeOnceShown(true);
        },
        ::testing::ExitedWithCode(0), "");
    // The empty navigation controller, at the height of the offscreen display.
    auto bytes = platform::readFile(pictureName);
    ASSERT_TRUE(bytes) << "the window's picture was written";
    auto picture = platform::PngCodec::decode(*bytes);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bitmap().height(), 768);
    EXPECT_NEAR(picture->bitmap().width(), 320 * 768.0 / 568, 1);
}

TEST_F(DesktopWindowTest, WithoutADesktopTheProgramRunsHeadless) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> environment;
        size_t consoleLines;
    };
    // A display number no server answers on.
    int unused = 99;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    std::string deadDisplay = ":" + std::to_string(unused);
    for (const Case& c :
         { Case{ "FOLIVAN_HEADLESS", { { "SDL_VIDEODRIVER", "offscreen" }, { "FOLIVAN_HEADLESS", "1" } }, 0 },
           Case{ "no display variable", {}, 0 },
           Case{ "a display without a server", { { "DISPLAY", deadDisplay.c_str() } }, 1 } }) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                for (auto [name, value] : c.environment) setenv(name, value, 1);
                expectHeadless(c.consoleLines);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

class DesktopWindowOnXTest : public DesktopWindowTest {
protected:
    void SetUp() override {
        DesktopWindowTest::SetUp();
        if (!XServer::isInstalled())
            GTEST_SKIP() << "Xvfb is not installed (./setup installs the xvfb package)";
        ASSERT_TRUE(m_server.start()) << "Xvfb did not start";
        setenv("DISPLAY", m_server.display().c_str(), 1);
    }
    XServer m_server;
};

TEST_F(DesktopWindowOnXTest, TheProgramEndsCleanlyWhenItsWindowIsClosed) {
    EXPECT_EXIT(closeOnceShown(false), ::testing::ExitedWithCode(0), "");
}

TEST_F(DesktopWindowOnXTest, AClickIsATapAtThePhonesFullScale) {
    ASSERT_TRUE(DesktopDisplay::start());
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    auto button = std::make_shared<platform::Button>(platform::Button::Type::RoundedRect);
    button->setFrame({ 100, 200, 120, 44 });
    int pressed = 0;
    button->addTarget(
        nullptr, [&](platform::Control&, const platform::Event*) { ++pressed; }, platform::TouchUpInside);
    window->addSubview(button);
    window->makeKeyAndVisible();
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return DesktopDisplay::framesDrawn(*window) > 0; }, 10));
    SDL_Window* desktop = SDL_GetWindowFromID(DesktopDisplay::desktopWindowID(*window));
    int width = 0, height = 0;
    SDL_GetWindowSize(desktop, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 1136);
    for (Uint32 type : { SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP }) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = DesktopDisplay::desktopWindowID(*window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = 320;
        e.button.y = 444;
        SDL_PushEvent(&e);
    }
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return pressed > 0; }, 10));
    platform::RunLoop::main().runFor(0.05);
    EXPECT_EQ(pressed, 1);
    window.reset();
    DesktopDisplay::stop();
}

}  // namespace
}  // namespace folivan

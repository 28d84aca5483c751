#include "tests/journeys/Journey.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/foundation/PropertyList.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

// Often enough that a journey moves on as soon as the program has drawn; the program redraws at most
// every 16 ms.
constexpr auto pollInterval = std::chrono::milliseconds(15);

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string journeyName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

}  // namespace

void Journey::SetUp() {
    m_started = steadySeconds();
    // The pictures left are this run's.
    for (const auto& entry : std::filesystem::directory_iterator(JOURNEY_PICTURES)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(journeyName() + "-") || name == journeyName() + ".png")
            std::filesystem::remove(entry.path());
    }
    if (!XServer::isInstalled()) GTEST_SKIP() << "Xvfb is not installed (./setup installs the xvfb package)";
    m_folder = makeTemporaryFolder("folivan-journey");
    ASSERT_FALSE(m_folder.empty());
    for (const char* sub : { "home", "photos", "outbox", "pictures", "icloud", "user" })
        std::filesystem::create_directories(m_folder + "/" + sub);
    m_configuration = {
        { "camera_source", "scene" },
        { "photo_library", m_folder + "/photos" },
        { "mail_outbox", m_folder + "/outbox" },
        { "mail_sender", "Journey Tester <tester@example.org>" },
        { "pictures_folder", m_folder + "/pictures" },
        { "keychain", "file" },
    };
    // Room for the phone's screen turned either way, wherever the window stands.
    ASSERT_TRUE(m_server.start("2400x2400x24")) << "Xvfb did not start";
}

void Journey::launch(const std::map<std::string, std::string>& environment) {
    ASSERT_TRUE(platform::PropertyList::write(platform::Value(m_configuration), home("configuration.plist"),
                                              platform::PropertyList::Format::XML));
    std::map<std::string, std::string> variables = {
        { "DISPLAY", m_server.display() },
        { "FOLIVAN_HOME", home() },
        { "FOLIVAN_VIEW_REPORT", m_folder + "/views.txt" },
        { "FOLIVAN_WATCHDOG", "1" },
        { "OMP_THREAD_LIMIT", "1" },
        // Nothing of the person running the tests: their desktop, pictures and mail stay out of it.
        { "HOME", m_folder + "/user" },
        { "XDG_DATA_HOME", m_folder + "/user/.local/share" },
        { "XDG_CONFIG_HOME", m_folder + "/user/.config" },
        { "WAYLAND_DISPLAY", "" },
        { "SDL_VIDEODRIVER", "" },
        { "FOLIVAN_HEADLESS", "" },
        { "DBUS_SESSION_BUS_ADDRESS", "disabled:" },
    };
    for (const auto& [name, value] : environment) variables[name] = value;
    ASSERT_TRUE(m_program.start({ FOLIVAN_PROGRAM }, variables, m_folder + "/program.log"));
    m_desktop = std::make_unique<XDesktop>(m_server.display());
    ASSERT_TRUE(m_desktop->isOpen());
    ASSERT_TRUE(waitUntil([&] { return m_desktop->findWindow("Folivan") && !views().empty(); }, 30))
        << "the program's window did not show\n" << log();
    // A new user is asked once, as soon as the camera screen has appeared.
    ASSERT_TRUE(waitUntil([&] { return !views().named("Welcome to Folivan").empty(); }, 30))
        << "no welcome question; shown:" << views().reachableNames();
    ASSERT_TRUE(tap("Cancel"));
    ASSERT_TRUE(waitFor("Take photo")) << "the camera screen after the welcome question";
}

void Journey::TearDown() {
    std::error_code error;
    if (HasFailure() && !m_folder.empty()) {
        if (m_desktop && m_desktop->isOpen()) keepPicture("failed");
        std::filesystem::copy_file(m_folder + "/views.txt",
                                   std::string(JOURNEY_PICTURES) + "/" + journeyName() + "-failed.views.txt",
                                   std::filesystem::copy_options::overwrite_existing, error);
        std::cerr << "Shown at the end:" << views().reachableNames() << "\nProgram log (end):\n";
        std::string text = log();
        std::cerr << text.substr(text.size() > 6000 ? text.size() - 6000 : 0) << "\n";
    }
    m_program.stop();
    m_desktop.reset();
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, error);
    std::cerr << journeyName() << " took " << elapsed() << " s\n";
}

ShownViews Journey::views() const { return ShownViews::read(m_folder + "/views.txt"); }

bool Journey::waitUntil(const std::function<bool()>& condition, double timeout) {
    double end = steadySeconds() + timeout;
    for (;;) {
        if (condition()) return true;
        if (steadySeconds() > end) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

std::optional<ShownView> Journey::waitFor(const std::string& name, double timeout) {
    std::optional<ShownView> found;
    waitUntil([&] { return (found = views().reachable(name)).has_value(); }, timeout);
    return found;
}

::testing::AssertionResult Journey::tap(const std::string& name, int clicks, double timeout) {
    auto view = waitFor(name, timeout);
    if (!view)
        return ::testing::AssertionFailure() << "no \"" << name << "\" to tap; shown:" << views().reachableNames();
    m_desktop->click(view->centre(), clicks);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Journey::waitGone(const std::string& name, double timeout) {
    if (waitUntil([&] { return !views().reachable(name); }, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << name << "\" is still shown";
}

::testing::AssertionResult Journey::shootPage() {
    for (int i = 0; i < 2; ++i)
        if (auto tapped = tap("Take photo"); !tapped) return tapped;
    if (!waitUntil([&] {
            auto shown = views();
            return shown.reachable("New document") || shown.reachable("Manual Crop") ||
                   !shown.named("Manual Crop").empty();
        }, 20))
        return ::testing::AssertionFailure() << "no dialog after the shot; shown:" << views().reachableNames();
    // The crop editor goes on with "Next" for a new document and "Done" for a page added to one.
    if (!views().named("Manual Crop").empty()) {
        std::string next;
        waitUntil([&] {
            auto shown = views();
            next = shown.reachable("Done") ? "Done" : shown.reachable("Next") ? "Next" : "";
            return !next.empty();
        }, 10);
        if (auto tapped = tap(next.empty() ? "Next" : next); !tapped) return tapped;
    }
    if (!waitFor("New document", 20))
        return ::testing::AssertionFailure() << "no dialog after the crop; shown:" << views().reachableNames();
    return ::testing::AssertionSuccess();
}

platform::Bitmap Journey::keepPicture(const std::string& step) {
    platform::Bitmap picture = m_desktop->picture();
    std::string name = journeyName() + (step.empty() ? "" : "-" + step) + ".png";
    if (!picture.isNull()) writePicture(picture, std::string(JOURNEY_PICTURES) + "/" + name);
    return picture;
}

::testing::AssertionResult Journey::answers(const std::string& name) {
    auto view = waitFor(name, 5);
    if (!view) return ::testing::AssertionFailure() << "no \"" << name << "\"; shown:" << views().reachableNames();
    platform::Bitmap before = m_desktop->picture();
    m_desktop->click(view->centre());
    if (waitUntil([&] { return picturesDiffer(before, m_desktop->picture()); }, 2))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window did not change within 2 s of a click on \"" << name
                                         << "\"";
}

std::string Journey::log() const {
    std::ifstream file(m_folder + "/program.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

double Journey::elapsed() const { return steadySeconds() - m_started; }

}  // namespace folivan::testing

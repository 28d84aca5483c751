#include "tests/journeys/Journey.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

#include "platform/foundation/PropertyList.h"
#include "tests/journeys/ProgramEnvironment.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProcessProgress.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

// Often enough that a journey moves on as soon as the program has drawn; the program redraws at most
// every 16 ms.
constexpr auto pollInterval = std::chrono::milliseconds(15);
// A starting program that does nothing for this long, neither working nor waiting for a processor or the
// disk, or that works for this many processor seconds (its window shows after a fifth of one), will not
// show its window.
constexpr double standingLimit = 15;
constexpr double startWorkLimit = 10;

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

void Journey::launch(const std::map<std::string, std::string>& environment, const std::string& shown) {
    ASSERT_TRUE(platform::PropertyList::write(platform::Value(m_configuration), home("configuration.plist"),
                                              platform::PropertyList::Format::XML));
    ASSERT_NO_FATAL_FAILURE(startProgram(environment));
    m_desktop = std::make_unique<XDesktop>(m_server.display());
    ASSERT_TRUE(m_desktop->isOpen());
    ASSERT_TRUE(whileStarting([&] { return m_desktop->findWindow("Folivan") && !views().empty(); }))
        << "the program's window did not show\n"
        << log();
    if (!shown.empty()) {
        ASSERT_TRUE(whileStarting([&] { return views().reachable(shown).has_value(); }))
            << "shown:" << views().reachableNames();
        return;
    }
    // A new user is asked once, as soon as the camera screen has appeared.
    ASSERT_TRUE(whileStarting([&] { return !views().named("Welcome to Folivan").empty(); }))
        << "no welcome question; shown:" << views().reachableNames();
    ASSERT_TRUE(tap("Cancel"));
    ASSERT_TRUE(waitFor(firstScreenControl())) << "the first screen after the welcome question";
}

void Journey::relaunch(const std::string& shown) {
    ASSERT_FALSE(running()) << "the program still runs";
    // The last run's report would show its screens as this run's.
    std::filesystem::remove(m_folder + "/views.txt");
    ASSERT_NO_FATAL_FAILURE(startProgram({}));
    ASSERT_TRUE(whileStarting([&] { return m_desktop->findWindow("Folivan") && !views().empty(); }))
        << "the program's window did not show again\n"
        << log();
    const std::string first = shown.empty() ? firstScreenControl() : shown;
    ASSERT_TRUE(whileStarting([&] { return views().reachable(first).has_value(); }))
        << "the first screen after the new start";
}

void Journey::startProgram(const std::map<std::string, std::string>& environment) {
    auto variables = programEnvironment(m_server.display(), home(), m_folder + "/views.txt", m_folder,
                                        JOURNEY_SHADER_CACHE);
    variables["FOLIVAN_WATCHDOG"] = "1";
    for (const auto& [name, value] : environment) variables[name] = value;
    ASSERT_TRUE(m_program.start({ FOLIVAN_PROGRAM }, variables, m_folder + "/program.log"));
}

std::string Journey::firstScreenControl() const {
    // A phone opens on the camera screen, a tablet (device_idiom "tablet") on the library.
    auto idiom = m_configuration.find("device_idiom");
    bool tablet =
        idiom != m_configuration.end() && idiom->second.string() && *idiom->second.string() == "tablet";
    return tablet ? "Import" : "Take photo";
}

void Journey::TearDown() {
    std::error_code error;
    if (HasFailure() && !m_folder.empty()) {
        if (m_desktop && m_desktop->isOpen()) keepPicture("failed");
        std::filesystem::copy_file(m_folder + "/views.txt",
                                   std::string(JOURNEY_PICTURES) + "/" + journeyName() + "-failed.views.txt",
                                   std::filesystem::copy_options::overwrite_existing, error);
        std::string text = log();
        const std::string whole = std::string(JOURNEY_PICTURES) + "/" + journeyName() + "-failed.log";
        std::ofstream(whole) << text;
        std::cerr << "Shown at the end:" << views().reachableNames() << "\nProgram log (end; the whole in "
                  << whole << "):\n";
        std::cerr << text.substr(text.size() > 6000 ? text.size() - 6000 : 0) << "\n";
        if (m_program.running()) std::cerr << "The program's threads:\n" << m_program.stacks();
    }
    if (std::string stuck = stuckMainLoopReports(); !stuck.empty()) std::cerr << stuck;
    // What the journey waited for beyond the program's work, on a machine whose load slows both.
    const double work = m_program.running() ? cpuSeconds() : -1;
    m_program.stop();
    m_desktop.reset();
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, error);
    std::cerr << journeyName() << " took " << elapsed() << " s";
    if (work >= 0) std::cerr << ", the program's last run worked " << work << " processor seconds";
    std::cerr << "\n";
}

ShownViews Journey::views() const { return ShownViews::read(m_folder + "/views.txt"); }

std::vector<ShownView> Journey::tiles() const { return views().tiles(); }

std::vector<std::string> Journey::tileTitles() const { return views().tileTitles(); }

bool Journey::waitUntil(const std::function<bool()>& condition, double timeout) {
    ProgressBound bound(m_program.pid(), timeout);
    for (;;) {
        if (condition()) return true;
        if (bound.passed()) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

bool Journey::settles(const std::function<std::string(const ShownViews&)>& state, double timeout) {
    return waitUntil(
        [&] {
            ShownViews first = views();
            if (first.animating() != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ShownViews second = views();
            return second.animating() == 0 && state(second) == state(first);
        },
        timeout);
}

::testing::AssertionResult Journey::whileStarting(const std::function<bool()>& condition) {
    ProcessProgress progress(m_program.pid());
    const double workBefore = cpuSeconds();
    double nextLook = 0;
    for (;;) {
        if (condition()) return ::testing::AssertionSuccess();
        if (!running())
            return ::testing::AssertionFailure() << "the program ended with status " << endStatus();
        if (elapsed() >= nextLook) {
            nextLook = elapsed() + 0.25;
            if (progress.standingFor() > standingLimit)
                return ::testing::AssertionFailure()
                       << "the program stood still for " << standingLimit << " s";
            if (cpuSeconds() - workBefore > startWorkLimit)
                return ::testing::AssertionFailure()
                       << "the program worked for " << startWorkLimit << " processor seconds";
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

std::optional<ShownView> Journey::waitFor(const std::string& name, double timeout) {
    std::optional<ShownView> found;
    waitUntil([&] { return (found = views().reachable(name)).has_value(); }, timeout);
    return found;
}

namespace {

// The main thread's nanoseconds on a processor and waiting for one (its schedstat), and whether it runs or
// waits for one now; -1 when they cannot be read.
long long mainThreadTime(pid_t program, bool* running) {
    const std::string thread = "/proc/" + std::to_string(program) + "/task/" + std::to_string(program);
    std::ifstream stat(thread + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    *running = end != std::string::npos && line.compare(end + 1, 3, " R ") == 0;
    std::ifstream schedstat(thread + "/schedstat");
    long long onProcessor = 0, waiting = 0;
    if (!(schedstat >> onProcessor >> waiting)) return -1;
    return onProcessor + waiting;
}

// The report is replaced by a rename after each frame: a new file, a new inode (and write time).
std::pair<ino_t, long long> reportVersion(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return { 0, 0 };
    return { status.st_ino, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec };
}

}  // namespace

bool Journey::holdsStill(const std::function<std::optional<std::string>()>& state, double quiet,
                         double timeout) {
    // The screen stands once it has read the same for the quiet time (longer than an animation, whose end
    // comes on a timer) and the program is getting nowhere with changing it: its main thread rests, or it
    // draws frames that show the same (a viewfinder redraws it all the time). A program held back by a
    // loaded machine waits for a processor meanwhile, which is no rest: it is waited for.
    const std::string report = m_folder + "/views.txt";
    std::optional<std::string> first;
    double since = 0, lastWork = elapsed(), lastFrame = -1;
    auto version = reportVersion(report);
    bool running = false;
    long long time = mainThreadTime(m_program.pid(), &running);
    return waitUntil(
        [&] {
            const double now = elapsed();
            const long long timeNow = mainThreadTime(m_program.pid(), &running);
            // A tenth of a frame's drawing is a timer's work now and then, not a screen moving; a program
            // that has ended changes nothing more.
            if (running || (time >= 0 && timeNow - time > 1000000)) lastWork = now;
            time = timeNow;
            if (const auto versionNow = reportVersion(report); versionNow != version) {
                version = versionNow;
                lastFrame = now;
            }
            const std::optional<std::string> read = state();
            if (!read || read != first) {
                first = read;
                since = now;
                return false;
            }
            const bool resting = now - lastWork >= 0.05;
            const bool drawingTheSame = lastFrame > since && now - lastFrame < 0.1;
            return now - since >= quiet && (resting || drawingTheSame);
        },
        timeout);
}

std::optional<ShownView> Journey::standing(const std::string& name, double timeout) {
    // A control is clicked once its screen stands still (none of the named controls moved), where a person
    // would click it; one sliding in with its screen would move away under the pointer. Unnamed views (a
    // viewfinder's moving outline) do not count.
    std::optional<ShownView> view;
    bool still = holdsStill(
        [&]() -> std::optional<std::string> {
            ShownViews now = views();
            view = now.reachable(name);
            if (!view) return std::nullopt;
            std::string places;
            for (const auto& shown : now.all())
                if (shown.reachable && !(shown.label.empty() && shown.text.empty()))
                    places += platform::stringFromRect(shown.frame) + shown.label + shown.text + "\n";
            return places;
        },
        0.15, timeout);
    return still ? view : std::nullopt;
}

::testing::AssertionResult Journey::tap(const std::string& name, int clicks, double timeout) {
    std::optional<ShownView> view = standing(name, timeout);
    if (!view)
        return ::testing::AssertionFailure()
               << "no \"" << name << "\" to tap; shown:" << views().reachableNames();
    m_desktop->click(view->centre(), clicks);
    return ::testing::AssertionSuccess();
}

void Journey::whileTheProgramStands(const std::function<void()>& steps) {
    ::kill(m_program.pid(), SIGSTOP);
    steps();
    // The input has reached the X server, and waits there for the program.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(m_program.pid(), SIGCONT);
}

::testing::AssertionResult Journey::waitGone(const std::string& name, double timeout) {
    if (waitUntil([&] { return !views().reachable(name); }, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << name << "\" is still shown";
}

::testing::AssertionResult Journey::pressShutter(const std::function<bool()>& shot) {
    // The first tap arms the shutter, the second shoots, unless the armed camera has begun the picture by
    // itself: its shutter takes taps again once the picture is taken, before the crop editor covers it, and
    // a tap then would arm it for the next page.
    const int picturesBefore = logLinesWith("Start take picture");
    auto pictureBegun = [&] { return shot() || logLinesWith("Start take picture") > picturesBefore; };
    if (auto tapped = tap("Take photo"); !tapped) return tapped;
    // The second tap waits for the shutter to stand still, and the camera may begin meanwhile: it is looked
    // at again just before the click.
    auto secondTap = [&] {
        if (pictureBegun()) return true;
        std::optional<ShownView> shutter = standing("Take photo", 1);
        if (!shutter || pictureBegun()) return pictureBegun();
        m_desktop->click(shutter->centre(), 1);
        return true;
    };
    // An armed camera over a still page begins within a few frames: the second tap is for one that does not,
    // and it is given those frames' work first, as a tap landing after the camera began arms the next page.
    if (!waitUntil(pictureBegun, 2)) waitUntil(secondTap, 20);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Journey::shootPage() {
    auto shot = [&] {
        auto shown = views();
        return shown.reachable("New document") || !shown.named("Manual Crop").empty();
    };
    if (auto pressed = pressShutter(shot); !pressed) return pressed;
    if (!waitUntil(shot, 20))
        return ::testing::AssertionFailure()
               << "no dialog after the shot; shown:" << views().reachableNames();
    // The crop editor goes on with "Next" for a new document and "Done" for a page added to one.
    if (!views().named("Manual Crop").empty()) {
        std::string next;
        waitUntil(
            [&] {
                auto shown = views();
                next = shown.reachable("Done") ? "Done" : shown.reachable("Next") ? "Next" : "";
                return !next.empty();
            },
            10);
        if (auto tapped = tap(next.empty() ? "Next" : next); !tapped) return tapped;
    }
    if (!waitFor("New document", 20))
        return ::testing::AssertionFailure()
               << "no dialog after the crop; shown:" << views().reachableNames();
    return ::testing::AssertionSuccess();
}

void Journey::turnQuarterClockwise() {
    platform::Size window = views().windowSize();
    platform::Point centre{ window.width / 2, window.height / 2 };
    double radius = window.width / 4;
    std::vector<platform::Point> arc;
    for (int i = 0; i <= 20; ++i) {
        double angle = std::numbers::pi / 2 * i / 20;
        arc.push_back({ centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle) });
    }
    m_desktop->dragAlong(arc, true);
}

platform::Bitmap Journey::keepPicture(const std::string& step) {
    platform::Bitmap picture = m_desktop->picture();
    keepPicture(picture, step);
    return picture;
}

void Journey::keepPicture(const platform::Bitmap& picture, const std::string& step) {
    std::string name = journeyName() + (step.empty() ? "" : "-" + step) + ".png";
    if (!picture.isNull()) writePicture(picture, std::string(JOURNEY_PICTURES) + "/" + name);
}

::testing::AssertionResult Journey::answers(const std::string& name) {
    auto view = waitFor(name, 10);
    if (!view)
        return ::testing::AssertionFailure() << "no \"" << name << "\"; shown:" << views().reachableNames();
    platform::Bitmap before = m_desktop->picture();
    m_desktop->click(view->centre());
    if (waitUntil([&] { return picturesDiffer(before, m_desktop->picture()); }, 2))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the window did not change within 2 s of a click on \"" << name << "\"";
}

namespace {

// Runs the query on the store read-only, beside the running program, and hands its first row to read.
void readFirstRow(const std::string& path, const std::string& query,
                  const std::function<void(sqlite3_stmt*)>& read) {
    sqlite3* store = nullptr;
    if (sqlite3_open_v2(path.c_str(), &store, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(store, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(store, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            read(statement);
        sqlite3_finalize(statement);
    }
    sqlite3_close(store);
}

}  // namespace

long long Journey::storeNumber(const std::string& query, const std::string& store) const {
    long long number = -1;
    readFirstRow(home("Documents/" + store), query,
                 [&](sqlite3_stmt* row) { number = sqlite3_column_int64(row, 0); });
    return number;
}

std::optional<std::string> Journey::storeText(const std::string& query) const {
    std::optional<std::string> text;
    readFirstRow(home("Documents/localdb4.sqlite"), query, [&](sqlite3_stmt* row) {
        if (const unsigned char* value = sqlite3_column_text(row, 0))
            text = std::string(reinterpret_cast<const char*>(value),
                               static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    });
    return text;
}

platform::Value Journey::setting(const std::string& key) const {
    auto values = platform::PropertyList::read(home("Library/Preferences/folivan.plist"));
    if (!values || !values->dictionary()) return {};
    auto found = values->dictionary()->find(key);
    return found == values->dictionary()->end() ? platform::Value() : found->second;
}

::testing::AssertionResult Journey::fillLibrary(int count, const std::vector<std::string>& names) {
    std::vector<std::string> command{ LIBRARY_FILLER, std::to_string(count) };
    command.insert(command.end(), names.begin(), names.end());
    BackgroundProcess filler;
    if (!filler.start(command, { { "FOLIVAN_HOME", home() } }, m_folder + "/filler.log"))
        return ::testing::AssertionFailure() << "the library filler did not start";
    if (!waitUntil([&] { return !filler.running(); }, 120))
        return ::testing::AssertionFailure() << "the library was not filled in time";
    if (long long stored = storeNumber("SELECT COUNT(*) FROM \"Document\""); stored != count)
        return ::testing::AssertionFailure() << stored << " documents stored of " << count;
    return ::testing::AssertionSuccess();
}

std::string Journey::log() const {
    std::ifstream file(m_folder + "/program.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int Journey::logLinesWith(const std::string& text) const {
    const std::string written = log();
    int count = 0;
    for (size_t at = written.find(text); at != std::string::npos; at = written.find(text, at + text.size()))
        ++count;
    return count;
}

std::string Journey::stuckMainLoopReports() const {
    std::istringstream lines(log());
    std::string line, reports;
    bool inStack = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("Main loop stuck") || line.starts_with("Main loop turned again")) {
            reports += line + "\n";
            continue;
        }
        if (line == "Main thread stack:") {
            inStack = true;
            reports += line + "\n";
            continue;
        }
        // Frames read "program(+0xoffset)[address]" until the stack ends.
        if (!inStack || line.find("[0x") == std::string::npos) {
            inStack = false;
            continue;
        }
        std::string frame = line;
        size_t plus = line.find("(+0x");
        if (line.starts_with(FOLIVAN_PROGRAM) && plus != std::string::npos) {
            std::string offset = line.substr(plus + 2, line.find(')', plus) - plus - 2);
            ProgramResult named = runProgram({ "addr2line", "-f", "-C", "-e", FOLIVAN_PROGRAM, offset });
            std::string function = named.out.substr(0, named.out.find('\n'));
            if (named.succeeded() && !function.empty()) frame += "  " + function;
        }
        reports += "  " + frame + "\n";
    }
    return reports;
}

double Journey::elapsed() const { return steadySeconds() - m_started; }

}  // namespace folivan::testing

// The library as a person meets it in the window: the real program (build/app/folivan) under an X server of
// its own, on a sandbox holding --size=N documents (the library benchmark's documents, filled once by the
// journeys' filler and copied afresh for every repetition), started anew for every repetition and driven
// with X input events. Judged from the program's view report (written after every frame it shows) and the
// window's pixels:
// - documents_ms: a tap on "Documents" on the camera screen until the first screen is settled: the newest
//   documents' tiles with their titles, every tile on screen showing its picture, no spinner left;
// - tab_away_ms: a tap on another category (an empty one) until no tile and no spinner is left;
// - tab_back_ms: a tap on the documents' category again until its first screen is settled again;
// - idle_cpu_percent: then, left alone for two seconds, the share of one processor the program uses over
//   the next five, read from /proc;
// - search_key_ms: the last keystroke of a title typed into the search field until only that document
//   is shown, with its picture.
// Compare the sizes (1000, 3000, 10000) to see how the cost grows; the machine's other work counts, as it
// does for a person. The figures are the counters, each the median of five repetitions; a repetition's time
// is its whole session (the copy, the launch, the welcome question). FOLIVAN_BENCH_LIBRARY_HOME names a
// sandbox the filler made (journey_library_filler N with FOLIVAN_HOME set) for runs to copy instead of
// filling one each: on a busy disk the filling takes minutes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchmarkRun.h"
#include "bench/BenchmarkSize.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "tests/journeys/ProgramEnvironment.h"
#include "tests/journeys/ShownViews.h"
#include "tests/journeys/XDesktop.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/XServer.h"

namespace {

using folivan::testing::BackgroundProcess;
using folivan::testing::ShownView;
using folivan::testing::ShownViews;
using folivan::testing::XDesktop;
using Clock = std::chrono::steady_clock;

int documentCount = 1000;
// A category the filled library has no document in.
const std::string emptyCategory = "Receipts";
std::string filledHome;  // the filled sandbox every repetition copies
std::string setupError;

bool waitUntil(const std::function<bool()>& condition, double timeout) {
    auto end = Clock::now() + std::chrono::duration<double>(timeout);
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    folivan::bench::noteProgress();
    return true;
}

// A new folder under the temporary folder; empty when none could be made.
std::string temporaryFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The filled library's home, made once by the journeys' filler in a process of its own.
std::string fillOnce(const std::string& folder) {
    std::string home = folder + "/home";
    std::filesystem::create_directories(home);
    BackgroundProcess filler;
    if (!filler.start({ LIBRARY_FILLER, std::to_string(documentCount) }, { { "FOLIVAN_HOME", home } }))
        return "the library filler did not start";
    if (!waitUntil([&] { return !filler.running(); }, 60 + 0.05 * documentCount))
        return "the library was not filled in time";
    filledHome = home;
    return {};
}

// One start of the program on a fresh copy of the filled library.
class Session {
public:
    Session(const std::string& display, const std::string& folder) : m_folder(folder) {
        std::filesystem::copy(filledHome, home(), std::filesystem::copy_options::recursive);
        for (const char* sub : { "photos", "outbox", "pictures", "user" })
            std::filesystem::create_directories(m_folder + "/" + sub);
        platform::Dictionary configuration = {
            { "camera_source", "scene" },
            { "photo_library", m_folder + "/photos" },
            { "mail_outbox", m_folder + "/outbox" },
            { "mail_sender", "Bench <bench@example.org>" },
            { "pictures_folder", m_folder + "/pictures" },
            { "keychain", "file" },
        };
        platform::PropertyList::write(platform::Value(configuration), home() + "/configuration.plist",
                                      platform::PropertyList::Format::XML);
        m_started = m_program.start({ FOLIVAN_PROGRAM },
                                    folivan::testing::programEnvironment(display, home(), report(), m_folder),
                                    m_folder + "/program.log");
        m_desktop = std::make_unique<XDesktop>(display);
    }
    ~Session() {
        m_program.stop();
        m_desktop.reset();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // Up to the camera screen, the new user's welcome question answered; empty, or what went wrong.
    std::string launch() {
        if (!m_started || !m_desktop->isOpen()) return "the program or the X connection did not start";
        if (!waitUntil([&] { return m_desktop->findWindow("Folivan") && !views().empty(); }, 60))
            return "the program's window did not show";
        if (!tap("Welcome to Folivan", false) || !tap("Cancel")) return "no welcome question";
        if (!standing("Take photo")) return "no camera screen";
        return {};
    }

    ShownViews views() const { return ShownViews::read(report()); }
    XDesktop& desktop() { return *m_desktop; }
    pid_t pid() const { return m_program.pid(); }
    double cpuSeconds() const { return m_program.cpuSeconds(); }

    // The named control, once the controls stand still for a moment, as a person would tap it.
    std::optional<ShownView> standing(const std::string& name) {
        auto places = [&] {
            std::string all;
            // The report is kept while its views are read: all() is a reference into it.
            const ShownViews report = views();
            for (const auto& shown : report.all())
                if (shown.reachable && !(shown.label.empty() && shown.text.empty()))
                    all += platform::stringFromRect(shown.frame) + shown.label + shown.text + "\n";
            return all;
        };
        std::optional<ShownView> view;
        waitUntil(
            [&] {
                std::string before = places();
                if (!views().reachable(name)) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                view = views().reachable(name);
                return view && places() == before;
            },
            30);
        return view;
    }
    // Clicks the named control when asked; answers whether it was there.
    bool tap(const std::string& name, bool click = true) {
        auto view = standing(name);
        if (view && click) m_desktop->click(view->centre());
        return view.has_value();
    }

private:
    std::string home() const { return m_folder + "/home"; }
    std::string report() const { return m_folder + "/views.txt"; }

    std::string m_folder;
    BackgroundProcess m_program;
    std::unique_ptr<XDesktop> m_desktop;
    bool m_started{ false };
};

// Whether the tile's upper middle (above its page count) shows the filled pages' picture (a light, warm
// grey) rather than the grid's ground or a spinner.
bool showsPicture(const platform::Bitmap& picture, const ShownView& tile) {
    int x0 = static_cast<int>(tile.frame.origin.x + tile.frame.size.width * 0.35);
    int x1 = static_cast<int>(tile.frame.origin.x + tile.frame.size.width * 0.65);
    int y0 = static_cast<int>(tile.frame.origin.y + tile.frame.size.height * 0.12);
    int y1 = static_cast<int>(tile.frame.origin.y + tile.frame.size.height * 0.28);
    int inside = 0, matching = 0;
    for (int y = std::max(0, y0); y < std::min(y1, picture.height()); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, picture.width()); ++x) {
            const std::uint8_t* p = picture.row(y) + 4 * x;
            ++inside;
            if (std::abs(p[0] - 235) < 30 && std::abs(p[1] - 230) < 30 && std::abs(p[2] - 217) < 30)
                ++matching;
        }
    return inside > 0 && matching * 2 > inside;
}

// The screen shows these titles first (only them when exact), each tile with its picture, no spinner
// anywhere.
bool settledOn(Session& session, const std::vector<std::string>& first, bool exact) {
    ShownViews shown = session.views();
    const std::vector<ShownView> tiles = shown.tiles();
    const std::vector<std::string> titles = shown.tileTitles();
    if (titles.size() < first.size() || !std::equal(first.begin(), first.end(), titles.begin())) return false;
    if (exact && titles.size() != first.size()) return false;
    if (!shown.ofType("ActivityIndicatorView").empty()) return false;
    platform::Bitmap picture = session.desktop().picture();
    for (const auto& tile : tiles)
        if (!showsPicture(picture, tile)) return false;
    return true;
}

// Times the act until the condition holds; negative when it did not within 15 s.
double timeUntil(const std::function<void()>& act, const std::function<bool()>& answered) {
    auto start = Clock::now();
    act();
    if (!waitUntil(answered, 15)) return -1;
    return millisecondsSince(start);
}

void LibraryWindow(benchmark::State& state) {
    if (!setupError.empty()) {
        state.SkipWithError(setupError.c_str());
        return;
    }
    folivan::testing::XServer server;
    if (!server.start("2400x2400x24")) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::vector<std::string> newest{ "Document 0", "Document 1", "Document 2", "Document 3" };
    // Each figure is the median of the repetitions: one slow start on a busy machine does not move it.
    std::map<std::string, std::vector<double>> figures;
    for (auto _ : state) {
        Session session(server.display(), temporaryFolder("folivan-library-window"));
        if (std::string error = session.launch(); !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        auto documents = session.standing("Documents");
        if (!documents) {
            state.SkipWithError("no \"Documents\" on the camera screen");
            break;
        }
        double documentsMs = timeUntil([&] { session.desktop().click(documents->centre()); },
                                       [&] { return settledOn(session, newest, false); });
        figures["documents_ms"].push_back(documentsMs);

        // The tab change: an empty category and back.
        std::optional<ShownView> away = session.standing(emptyCategory);
        std::optional<ShownView> back = session.standing("Documents");
        if (documentsMs < 0 || !away || !back) {
            std::string error =
                std::string(documentsMs < 0 ? "the library did not settle" : "no categories") +
                "; shown:" + session.views().reachableNames();
            state.SkipWithError(error.c_str());
            break;
        }
        figures["tab_away_ms"].push_back(timeUntil([&] { session.desktop().click(away->centre()); },
                                                   [&] {
                                                       ShownViews shown = session.views();
                                                       return shown.tiles().empty() &&
                                                              shown.ofType("ActivityIndicatorView").empty() &&
                                                              !shown.named(emptyCategory).empty();
                                                   }));
        back = session.standing("Documents");
        figures["tab_back_ms"].push_back(timeUntil(
            [&] {
                if (back) session.desktop().click(back->centre());
            },
            [&] { return settledOn(session, newest, false); }));

        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double idleStart = session.cpuSeconds();
        const auto idleFrom = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        figures["idle_cpu_percent"].push_back(100 * (session.cpuSeconds() - idleStart) /
                                              (millisecondsSince(idleFrom) / 1000));

        // The search: all but the last key typed and answered, then the last one timed. The title is one
        // the library has, far enough down not to be on the first screen.
        const std::string title =
            "Document " + std::to_string(std::min(documentCount * 3 / 4 + 25, documentCount - 1));
        session.tap("Search");
        auto field = [&] {
            auto fields = session.views().ofType("TextField");
            return fields.empty() ? std::optional<ShownView>() : fields.back();
        };
        waitUntil([&] { return field().has_value(); }, 30);
        if (!field()) {
            state.SkipWithError("no search field");
            break;
        }
        session.desktop().click(field()->centre());
        session.desktop().type(title.substr(0, title.size() - 1));
        waitUntil([&] { return field() && field()->text == title.substr(0, title.size() - 1); }, 30);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double searchMs = timeUntil([&] { session.desktop().type(title.substr(title.size() - 1)); },
                                    [&] { return settledOn(session, { title }, true); });
        if (searchMs < 0) {
            std::string error = "the search for \"" + title + "\" did not show that document alone; shown:" +
                                session.views().reachableNames();
            state.SkipWithError(error.c_str());
            break;
        }
        figures["search_key_ms"].push_back(searchMs);
    }
    for (auto& [name, values] : figures) {
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        state.counters[name] = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    documentCount = folivan::bench::takeSize(argc, argv, documentCount);
    std::string folder;
    if (const char* filled = std::getenv("FOLIVAN_BENCH_LIBRARY_HOME")) {
        filledHome = filled;
        if (!std::filesystem::is_directory(filledHome)) setupError = "no library at " + filledHome;
    } else {
        folder = temporaryFolder("folivan-library-window-fill");
        setupError = folder.empty() ? "no temporary folder" : fillOnce(folder);
    }
    int status =
        folivan::bench::runSizedBenchmark(argc, argv, "LibraryWindow", documentCount, LibraryWindow, 5);
    std::error_code error;
    if (!folder.empty()) std::filesystem::remove_all(folder, error);
    return status;
}

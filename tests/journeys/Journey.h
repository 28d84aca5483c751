#pragma once
// One journey: the real program (build/app/folivan) in a fresh sandbox under an X server of its own,
// driven only by X input events at the controls it shows (found by label or text in its view report), and
// judged by what a person or a peer sees: the window's pixels, the files it writes, its store. The
// program starts once per journey; its start is waited for while it gets on, and every later wait polls
// the report or the pixels with a bounded time-out.
// Pictures go to the build folder as <journey>.png (the end) and <journey>-<step>.png.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/journeys/ShownViews.h"
#include "tests/journeys/XDesktop.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/XServer.h"

namespace folivan::testing {

class Journey : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The sandbox's configuration.plist before launch: a generated camera scene, photos, a mail outbox and
    // a pictures folder inside the journey's folder, the keychain in a file.
    platform::Dictionary& configuration() { return m_configuration; }
    // Starts the program, waits for its window and its first report, and answers a new user's welcome
    // question with "Cancel"; then the first screen is there (on a tablet the library, else the camera).
    // With shown named, waits for that view instead, which the start shows in place of all that.
    void launch(const std::map<std::string, std::string>& environment = {}, const std::string& shown = {});
    // Starts the program again on the same sandbox once it has ended, and waits for its window and the
    // first screen, which a user who has run it before meets without the welcome question (or for the
    // control so named, which the start shows over it).
    void relaunch(const std::string& shown = {});
    // Ends the program as a logout does (SIGTERM) and waits for it.
    void end() { m_program.stop(); }

    ShownViews views() const;
    // The reachable tiles (pages in the curtain, stacks in the library) as a person reads them: by rows,
    // left to right.
    std::vector<ShownView> tiles() const;
    // The titles under those tiles, in the same order ("" for a document without a name).
    std::vector<std::string> tileTitles() const;
    // Waits until a view so named is reachable on the screen.
    std::optional<ShownView> waitFor(const std::string& name, double timeout = 10);
    // Waits until the condition holds; gives up once the program has stood for timeout seconds, or has
    // also worked for more than the wait could need (see ProgressBound): a loaded machine that slows the
    // program slows the wait, it does not fail it.
    bool waitUntil(const std::function<bool()>& condition, double timeout = 10);
    // Waits until the screen has settled by the program's own account: its report counts no animation
    // whose completion is still to run, and a second look finds the same state (what of the report counts
    // for the caller). A program stalled in the middle of a change leaves the report of the change's
    // first frame, which counts its animations, however long it stalls.
    bool settles(const std::function<std::string(const ShownViews&)>& state, double timeout = 10);
    // Waits for the named control to stand still (a disabled one is not reachable), and clicks its centre.
    ::testing::AssertionResult tap(const std::string& name, int clicks = 1, double timeout = 10);
    // Waits until state() has read the same (none: not yet) for quiet seconds and the program stands by
    // it: its main thread rests, or the frames it draws show the same. False when that is not within
    // timeout.
    bool holdsStill(const std::function<std::optional<std::string>()>& state, double quiet,
                    double timeout = 10);
    // The named control once it stands still, where tap would click it.
    std::optional<ShownView> standing(const std::string& name, double timeout = 10);
    // Runs the steps while the program stands (stopped), so that their input waits for it in one queue, as
    // it does on a loaded machine when the program gets the processor back.
    void whileTheProgramStands(const std::function<void()>& steps);
    // Waits until the view so named is no longer reachable.
    ::testing::AssertionResult waitGone(const std::string& name, double timeout = 10);
    // Taps the shutter until the camera begins a picture or shot() holds: the first tap arms it, the second
    // shoots, unless the armed camera has begun by itself.
    ::testing::AssertionResult pressShutter(const std::function<bool()>& shot);
    // Shoots the generated page with two taps on the shutter, takes it through the crop editor when the
    // program asks for one, and waits for the dialog after the shot.
    ::testing::AssertionResult shootPage();
    // Two fingers mirrored through the window's centre turn a quarter clockwise around it.
    void turnQuarterClockwise();
    // Types into the field being edited, as a person at the keyboard.
    void type(const std::string& text) { m_desktop->type(text); }

    // Keeps the window's picture as <journey>-<step>.png (the end picture: step empty) and answers it.
    platform::Bitmap keepPicture(const std::string& step = {});
    // Keeps another picture (a page the program wrote) as <journey>-<step>.png.
    void keepPicture(const platform::Bitmap& picture, const std::string& step);
    // A click on the named control changes the window's picture within two seconds.
    ::testing::AssertionResult answers(const std::string& name);

    XDesktop& desktop() { return *m_desktop; }
    // Paths in the journey's folder and in the program's sandbox.
    const std::string& folder() const { return m_folder; }
    std::string home(const std::string& path = {}) const {
        return m_folder + "/home" + (path.empty() ? "" : "/" + path);
    }
    // The first column of the first row of a query on the program's library store (or the local copy of
    // its iCloud store, "clouddb2.sqlite"), read back as a peer would (read-only, beside the running
    // program); -1 when it cannot be read.
    long long storeNumber(const std::string& query, const std::string& store = "localdb4.sqlite") const;
    // The same as text (a blob as its bytes); none when it cannot be read or is null.
    std::optional<std::string> storeText(const std::string& query) const;
    // A value of the program's settings (its user defaults) as written to its file; null when absent.
    platform::Value setting(const std::string& key) const;
    // Fills the sandbox's library before launch with documents made by the store's own code, about 17
    // hours apart, the newest first; names, when given, name them from the newest on ("" leaves one
    // unnamed), else they are "Document <i>".
    ::testing::AssertionResult fillLibrary(int count, const std::vector<std::string>& names = {});
    // What the program wrote to standard output and error so far.
    std::string log() const;
    // How many times the program has written a line holding the text so far.
    int logLinesWith(const std::string& text) const;
    // The watchdog's reports of a main loop stuck for over two seconds, each with the main thread's stack,
    // its frames in the program named with addr2line; empty when the loop never stood.
    std::string stuckMainLoopReports() const;
    // The program's process is still there.
    bool running() { return m_program.running(); }
    // How the program ended (waitpid()'s status) once running() found it ended; -1 before.
    int endStatus() const { return m_program.endStatus(); }
    // The processor seconds the program has used so far, all its threads together.
    double cpuSeconds() const { return m_program.cpuSeconds(); }
    // Seconds since the journey started.
    double elapsed() const;

private:
    void startProgram(const std::map<std::string, std::string>& environment);
    // Waits until the condition holds while the starting program is there and getting on (working, or
    // waiting for a processor or the disk), within a bound on its work: a loaded machine slows its start,
    // it does not fail it. A failure says why the wait ended.
    ::testing::AssertionResult whileStarting(const std::function<bool()>& condition);
    // A control of the first screen: the camera's shutter on a phone, the library's "Import" on a tablet.
    std::string firstScreenControl() const;

    std::string m_folder;
    platform::Dictionary m_configuration;
    XServer m_server;
    std::unique_ptr<XDesktop> m_desktop;
    BackgroundProcess m_program;
    double m_started{ 0 };
};

}  // namespace folivan::testing

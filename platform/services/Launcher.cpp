/*
 * Runs xdg-open as a child process and turns the way it starts and ends into an Outcome. Both open
 * overloads begin in spawn, which refuses a target, gives it to the recorder or launches the
 * program. The one without a completion then leaves the child on a shared list that the next
 * launch clears, while the other polls it through watch on the main queue. The recorder and the
 * child list each have their own mutex.
 */
#include "platform/services/Launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/ui/AlertView.h"

extern char** environ;

namespace platform {
namespace {

// Seconds between two looks; with an openTimeout of 5 a child is looked at about a hundred times
// at most.
constexpr double pollInterval = 0.05;

std::mutex recorderMutex;
// Allocated once and never destroyed, so a launch during process exit still finds a valid object.
// Touch it only with recorderMutex held.
std::function<void(const std::string&)>& recorder() {
    static auto* installed = new std::function<void(const std::string&)>;
    return *installed;
}

// Opener processes hand the target to a program of the desktop and end soon. One nobody waits for is
// reaped at the next launch rather than by a thread of its own, which would outlive an exiting process.
std::mutex childrenMutex;
std::vector<pid_t>& children() {
    static auto* started = new std::vector<pid_t>;
    return *started;
}

void reapEndedChildren() {
    std::lock_guard guard(childrenMutex);
    // waitpid answers 0 only while the child still runs. Its own pid (just reaped) and -1 (no such
    // child any more) both drop the entry.
    std::erase_if(children(), [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
}

void keepForReaping(pid_t child) {
    std::lock_guard guard(childrenMutex);
    children().push_back(child);
}

// Starts xdg-open on target; the outcome is NoOpener or Refused when nothing was started.
Launcher::Outcome spawn(const std::string& target, pid_t* child, bool* recorded) {
    *recorded = false;
    // Checked before the recorder, so a recorder never receives a refused target.
    if (target.empty() || target.front() == '-') return Launcher::Outcome::Refused;
    {
        std::lock_guard guard(recorderMutex);
        if (recorder()) {
            // Runs with recorderMutex held: a recorder must not call open or setRecorder itself,
            // as the mutex is not recursive.
            recorder()(target);
            *recorded = true;
            return Launcher::Outcome::Opened;
        }
    }
    std::string program = "xdg-open";
    std::string argument = target;
    // argv takes pointers to writable characters, hence the local copies, which have to live until
    // the spawn call returns.
    char* argv[] = { program.data(), argument.data(), nullptr };
    reapEndedChildren();
    // Returns an error number instead of setting errno. The program is looked up in PATH, and
    // child is meaningful only after a 0.
    if (posix_spawnp(child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return Launcher::Outcome::NoOpener;
    return Launcher::Outcome::Opened;
}

// Looks at the child's state every pollInterval from the main run loop until it ends or the deadline
// passes; a child still running then is handing the target on, as a browser started in the foreground.
void watch(pid_t child, std::chrono::steady_clock::time_point deadline,
           std::shared_ptr<std::function<void(Launcher::Outcome)>> done) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == 0 && std::chrono::steady_clock::now() < deadline) {
        DispatchQueue::main().after(pollInterval, [child, deadline, done] { watch(child, deadline, done); });
        return;
    }
    // The deadline has passed with the child still running, so a later launch has to reap it.
    if (ended == 0) keepForReaping(child);
    // Exit status 0 is Opened; exit status 3, or an end by a signal, is Failed. A child still
    // running, or one waitpid knows nothing of (-1), counts as Opened.
    const bool failed = ended == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    (*done)(failed ? Launcher::Outcome::Failed : Launcher::Outcome::Opened);
}

}  // namespace

bool Launcher::open(const std::string& target) {
    pid_t child = 0;
    bool recorded = false;
    if (spawn(target, &child, &recorded) != Outcome::Opened) return false;
    // A recorded open has no child: its pid is still 0, which waitpid would take as any child of
    // the process group.
    if (!recorded) keepForReaping(child);
    return true;
}

void Launcher::open(const std::string& target, std::function<void(Outcome)> done) {
    pid_t child = 0;
    bool recorded = false;
    const Outcome started = spawn(target, &child, &recorded);
    // Shared, so that each rescheduled look passes on the same callable instead of copying it.
    auto told = std::make_shared<std::function<void(Outcome)>>(std::move(done));
    if (started != Outcome::Opened || recorded) {
        // Queued even though the outcome is already known, so done does not run inside this call.
        DispatchQueue::main().async([told, started] { (*told)(started); });
        return;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(openTimeout));
    DispatchQueue::main().async([child, deadline, told] { watch(child, deadline, told); });
}

void Launcher::openTellingFailure(const std::string& target, const std::string& title) {
    open(target, [target, title](Outcome outcome) {
        const std::string message = failureMessage(target, outcome);
        if (message.empty()) return;
        std::make_shared<AlertView>(title, message, std::weak_ptr<AlertViewDelegate>(), localized("Ok"),
                                    std::vector<std::string>())
            ->show();
    });
}

std::string Launcher::failureMessage(const std::string& target, Outcome outcome) {
    switch (outcome) {
        case Outcome::Opened:
            return "";
        case Outcome::Failed:
            return format(localized("%@ could not be opened: no application of this desktop opens it."),
                          target);
        case Outcome::NoOpener:
            return format(localized("%@ could not be opened: xdg-open, which hands addresses to the "
                                    "desktop's applications, is not installed."),
                          target);
        case Outcome::Refused:
            // Leaves the switch for the text below, which also serves as the return for a value
            // outside the enumeration.
            break;
    }
    return format(localized("%@ could not be opened: it is not an address."), target);
}

void Launcher::setRecorder(std::function<void(const std::string&)> installed) {
    std::lock_guard guard(recorderMutex);
    recorder() = std::move(installed);
}

}  // namespace platform

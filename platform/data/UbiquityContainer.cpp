/*
 * Moves files between paths, keeps a bounded list of download requests and owns the one monitor of
 * the presented folder. A move is checked first, then tried as a rename, then as a copy where the
 * rename would cross file systems; open documents hear of it only once it has succeeded. The
 * request list and the monitor each have a lock of their own, so neither waits for the other.
 */
#include "platform/data/UbiquityContainer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/data/FilePresenterMonitor.h"
#include "platform/foundation/FileDocument.h"
#include "platform/foundation/FileUtilities.h"

namespace platform {
namespace {

constexpr size_t keptDownloadRequests = 1000;

std::mutex downloadRequestLock;
// REQUIRES: downloadRequestLock held for as long as the reference is used.
std::vector<std::string>& requestedDownloads() {
    static std::vector<std::string> requests;
    return requests;
}

bool failWith(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

std::string parentOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

bool syncPath(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0;
    // The descriptor is closed even when the flush failed, since close stands first in the
    // condition.
    return ::close(fd) == 0 && synced;
}

// Across file systems: the copy is complete on disk before the destination's name points at it, and the
// source goes only once it does.
bool copyAcross(const std::string& from, const std::string& to, std::string* error) {
    static std::atomic<unsigned> counter{ 0 };
    // The temporary file lies beside the destination because link cannot cross file systems;
    // process id and counter keep concurrent copies apart, as in "a.tmp-41-0" and "a.tmp-41-1".
    std::string temporary = to + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    std::error_code copyError;
    // link fails when the destination exists, where a plain rename would replace it.
    bool placed = std::filesystem::copy_file(from, temporary, copyError) && syncPath(temporary, O_RDONLY) &&
                  ::link(temporary.c_str(), to.c_str()) == 0;
    // Kept before unlink can overwrite errno.
    int linkErrno = errno;
    ::unlink(temporary.c_str());
    if (!placed)
        return failWith(error, copyError ? copyError.message() : std::string(std::strerror(linkErrno)));
    syncPath(parentOf(to), O_RDONLY | O_DIRECTORY);
    ::unlink(from.c_str());
    return true;
}

bool moveFile(const std::string& from, const std::string& to, std::string* error) {
    // The check and the rename are one step here, so a file that appears at the destination after
    // the caller's check is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EXDEV) return copyAcross(from, to, error);
    // A file system that cannot refuse to replace: the destination was checked just before.
    if (errno == EINVAL && ::rename(from.c_str(), to.c_str()) == 0) return true;
    return failWith(error, std::strerror(errno));
}

struct Presenting {
    std::mutex mutex;
    std::unique_ptr<FilePresenterMonitor> monitor;
};

Presenting& presenting() {
    static auto* shared = new Presenting;
    return *shared;
}

}  // namespace

bool UbiquityContainer::setUbiquitous(bool, const std::string& from, const std::string& to,
                                      std::string* error) {
    if (!fileExists(from)) return failWith(error, "There is no file at " + from);
    if (fileExists(to)) return failWith(error, "A file is already at " + to);
    if (!makeDirectories(parentOf(to))) return failWith(error, "The folder of " + to + " cannot be made");
    if (!moveFile(from, to, error)) return false;
    FileDocument::presentedItemMoved(from, to);
    return true;
}

void UbiquityContainer::startPresentingFiles(const std::string& containerPath) {
    std::string folder = containerPath + "/Documents";
    std::unique_ptr<FilePresenterMonitor> previous;
    {
        std::lock_guard guard(presenting().mutex);
        if (presenting().monitor && presenting().monitor->folder() == folder) return;
        // Taken out here but destroyed after the lock is released, as previous outlives the block.
        previous = std::move(presenting().monitor);
        presenting().monitor = std::make_unique<FilePresenterMonitor>(
            folder, DirectoryWatcher::Options{ 1.0, true, "File Presenters" });
        presenting().monitor->start();
    }
}

void UbiquityContainer::stopPresentingFiles() {
    std::unique_ptr<FilePresenterMonitor> previous;
    std::lock_guard guard(presenting().mutex);
    // previous is declared before the guard and so destroyed after it, with the lock already
    // released.
    previous = std::move(presenting().monitor);
}

bool UbiquityContainer::startDownloadingUbiquitousItem(const std::string& path, std::string* error) {
    if (error) error->clear();
    std::lock_guard guard(downloadRequestLock);
    auto& requests = requestedDownloads();
    // With 1000 paths kept, the oldest goes before the new one is added, so the list never grows
    // past 1000.
    if (requests.size() >= keptDownloadRequests) requests.erase(requests.begin());
    requests.push_back(path);
    return true;
}

std::vector<std::string> UbiquityContainer::downloadRequests() {
    std::lock_guard guard(downloadRequestLock);
    return requestedDownloads();
}

void UbiquityContainer::clearDownloadRequests() {
    std::lock_guard guard(downloadRequestLock);
    requestedDownloads().clear();
}

}  // namespace platform

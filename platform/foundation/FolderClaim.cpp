/*
 * Creates the folder and its lock file, then tries for the exclusive lock without waiting for
 * another holder.
 */
#include "platform/foundation/FolderClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/FileUtilities.h"

namespace platform {

FolderClaim::Outcome FolderClaim::claim(const std::string& folder, std::string& why) {
    makeDirectories(folder);
    const std::string path = folder + "/" + fileName;
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        why = std::strerror(errno);
        return Outcome::Failed;
    }
    // The descriptor stays open on success, because closing it would drop the lock.
    if (::flock(file, LOCK_EX | LOCK_NB) == 0) return Outcome::Claimed;
    // Saved first, as close may overwrite errno.
    const int error = errno;
    ::close(file);
    if (error == EWOULDBLOCK) return Outcome::InUse;
    why = std::strerror(error);
    return Outcome::Failed;
}

}  // namespace platform

#include "tests/support/RefusingFolder.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Sandbox.h"

namespace folivan::testing {

namespace {

constexpr const char* kOptions = "size=2m,mode=0755";
constexpr const char* kStoreNames[] = { "localdb4.sqlite", "clouddb2.sqlite" };

// Whether a file of some bytes can be made in the folder now; errno tells why not.
bool canWriteInto(const std::string& folder) {
    const std::string probe = folder + "/.probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char bytes[64] = {};
    const bool written = ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
    const int saved = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    errno = saved;
    return written;
}

bool writeTo(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    return static_cast<bool>(file << text << std::flush);
}

// Without root, the process moves into a user namespace of its own, where its user and group keep their
// numbers, with a mount namespace in it: there it may mount the small file system, and the programs it
// starts see it too. Of the namespace's capabilities it keeps only the one to mount, so file modes still
// stop it. Once for the process; the kernel allows it only to a process of one thread.
bool mountsOfItsOwn(std::string& why) {
    static bool entered = false;
    if (entered) return true;
    std::error_code error;
    const auto threads = std::distance(std::filesystem::directory_iterator("/proc/self/task", error),
                                       std::filesystem::directory_iterator());
    if (threads != 1) {
        why = "without root, only a process of one thread can have mounts of its own";
        return false;
    }
    const std::string user = std::to_string(::geteuid()), group = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        why = std::string("the kernel gives no user and mount namespace to mount a full disk in: ") +
              std::strerror(errno);
        return false;
    }
    __user_cap_header_struct header{ _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3] = {};
    capabilities[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective = CAP_TO_MASK(CAP_SYS_ADMIN);
    capabilities[CAP_TO_INDEX(CAP_SYS_ADMIN)].permitted = CAP_TO_MASK(CAP_SYS_ADMIN);
    if (!writeTo("/proc/self/uid_map", user + " " + user + " 1") ||
        !writeTo("/proc/self/setgroups", "deny") ||
        !writeTo("/proc/self/gid_map", group + " " + group + " 1") ||
        ::syscall(SYS_capset, &header, capabilities) != 0) {
        why = std::string("the user namespace could not be set up: ") + std::strerror(errno);
        return false;
    }
    entered = true;
    return true;
}

}  // namespace

std::unique_ptr<RefusingFolder> RefusingFolder::prepare(Kind kind, std::string& why) {
    const std::string folder = platform::Sandbox::documentsPath();
    const bool full = kind != Kind::ReadOnly;
    const bool mounted = ::geteuid() == 0 || (full && mountsOfItsOwn(why));
    if (!mounted && full) return nullptr;
    if (mounted && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, kOptions) != 0) {
        why = std::string("no file system can be mounted here: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<RefusingFolder> made(new RefusingFolder(kind, folder, mounted));
    if (kind == Kind::FullWithStores) return made;
    // The stores follow the links (SQLite keeps its journal beside the file linked to).
    const std::string stores = platform::Sandbox::root() + "/stores";
    platform::makeDirectories(stores);
    for (const char* name : kStoreNames) {
        const std::string target = stores + "/" + name;
        if (!platform::writeFileAtomically(target, {}) ||
            ::symlink(target.c_str(), (folder + "/" + name).c_str()) != 0) {
            why = std::string("the stores cannot be linked out of the folder: ") + std::strerror(errno);
            return nullptr;
        }
    }
    return made;
}

bool RefusingFolder::refuse() {
    if (m_kind != Kind::ReadOnly) {
        const int fd = ::open((m_folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        std::vector<char> block(64 * 1024, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    } else if (m_mounted) {
        if (::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, kOptions) != 0) return false;
    } else if (::chmod(m_folder.c_str(), 0555) != 0) {
        return false;
    }
    if (canWriteInto(m_folder)) return false;
    m_error = errno;
    return true;
}

void RefusingFolder::makeRoom() {
    if (m_kind != Kind::ReadOnly) ::unlink((m_folder + "/filler").c_str());
}

std::string RefusingFolder::reason() const { return std::strerror(m_error); }

RefusingFolder::~RefusingFolder() {
    if (m_mounted) {
        ::umount2(m_folder.c_str(), MNT_DETACH);
    } else {
        ::chmod(m_folder.c_str(), 0755);
    }
}

}  // namespace folivan::testing

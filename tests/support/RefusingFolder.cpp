#include "tests/support/RefusingFolder.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace

std::unique_ptr<RefusingFolder> RefusingFolder::prepare(Kind kind, std::string& why) {
    const std::string folder = platform::Sandbox::documentsPath();
    const bool root = ::geteuid() == 0;
    if (!root && kind != Kind::ReadOnly) {
        why = "only root can mount the small file system that a full disk is made of";
        return nullptr;
    }
    if (root && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, kOptions) != 0) {
        why = std::string("no file system can be mounted here: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<RefusingFolder> made(new RefusingFolder(kind, folder, root));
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

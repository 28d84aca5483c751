#include "platform/foundation/FileUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace platform {

std::optional<Data> readFile(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    Data bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

bool writeFileAtomically(const std::string& path, const Data& bytes, unsigned mode, bool replace) {
    if (path.empty()) return false;
    const std::filesystem::path target(path);
    // Hidden, and named unlike any final name, so a program watching the folder leaves it alone.
    static std::atomic<unsigned> counter{ 0 };
    std::string temporary;
    int fd = -1;
    // A name that a crashed run of the same process id left behind is passed over.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // As long a name as the file's own may be: the hidden one gives up the end of the name for its marks.
        temporary = (target.parent_path() /
                     boundedFileName("." + target.filename().string(),
                                     ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                        .string();
        // Made with its mode (under the umask) before a byte is in it: a secret is never readable by others.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        if (replace) {
            ok = ::rename(temporary.c_str(), path.c_str()) == 0;
        } else {
            // A link fails with EEXIST where a file already stands, which is never written over.
            ok = ::link(temporary.c_str(), path.c_str()) == 0;
            int saved = errno;
            ::unlink(temporary.c_str());
            errno = saved;
            return ok;
        }
    }
    if (!ok) {
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
    }
    return ok;
}

std::string boundedFileName(const std::string& base, const std::string& suffix) {
    const size_t room = suffix.size() < maxFileNameBytes ? maxFileNameBytes - suffix.size() : 0;
    if (base.size() <= room) return base + suffix;
    size_t cut = room;
    // A continuation byte (10xxxxxx) belongs to the character begun before it; a character has at most
    // three of them, so text that is not UTF-8 loses no more than that.
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return base.substr(0, cut) + suffix;
}

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool makeDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::optional<std::string> keepDamagedAside(const std::string& path) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::string copy = path + ".damaged-" + stamp;
    for (int n = 2; ::access(copy.c_str(), F_OK) == 0; ++n)
        copy = path + ".damaged-" + stamp + "-" + std::to_string(n);
    if (::rename(path.c_str(), copy.c_str()) != 0) return std::nullopt;
    return copy;
}

bool syncFolder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

std::optional<FileVersion> fileVersion(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileVersion{ static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size),
                        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

}  // namespace platform

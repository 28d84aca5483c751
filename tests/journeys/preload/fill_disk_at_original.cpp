// Preloaded into the program: just before the first file of a page's original picture is opened to be
// written (the hidden file that its save writes first), fills the file system that the file is on to its
// last byte, as a disk does that fills up at that moment. The picture's save and whatever the program
// writes there after it meet a full disk until the filler ("filler" beside the picture) is removed.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

std::atomic<bool> filled{ false };

void fillBeside(OpenFunction open, const char* path, int flags) {
    if (!(flags & O_CREAT) || !path || !std::strstr(path, "_original.jpg") || filled.exchange(true)) return;
    std::string folder(path);
    folder = folder.substr(0, folder.rfind('/') + 1);
    const int file = open((folder + "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) return;
    static char block[64 * 1024];
    std::memset(block, 'f', sizeof block);
    while (::write(file, block, sizeof block) > 0) {
    }
    // The last part of a block that a large write could not take.
    while (::write(file, block, 1) > 0) {
    }
    ::close(file);
}

int openWith(const char* name, const char* path, int flags, va_list arguments) {
    static std::atomic<OpenFunction> functions[2];
    const int which = std::strcmp(name, "open") == 0 ? 0 : 1;
    OpenFunction real = functions[which];
    if (!real) {
        real = reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, name));
        functions[which] = real;
    }
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    fillBeside(real, path, flags);
    return real(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int file = openWith("open", path, flags, arguments);
    va_end(arguments);
    return file;
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int file = openWith("open64", path, flags, arguments);
    va_end(arguments);
    return file;
}
}

// Preloaded into a child process: counts the calls that change the file system or make writes durable
// (renames, removals, syncs) and kills the process with SIGKILL just before the call numbered
// KILL_AT_STEP, so that a test can end a run at every such point in turn, as a power cut or kill -9 would.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> steps{ 0 };

void step() {
    static const long killAt = [] {
        const char* value = std::getenv("KILL_AT_STEP");
        return value ? std::atol(value) : 0L;
    }();
    if (++steps == killAt) ::kill(::getpid(), SIGKILL);
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
    static auto real = next<int (*)(const char*, const char*)>("rename");
    step();
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    step();
    return real(fromFolder, from, toFolder, to);
}

int unlink(const char* path) {
    static auto real = next<int (*)(const char*)>("unlink");
    step();
    return real(path);
}

int unlinkat(int folder, const char* path, int flags) {
    static auto real = next<int (*)(int, const char*, int)>("unlinkat");
    step();
    return real(folder, path, flags);
}

int rmdir(const char* path) {
    static auto real = next<int (*)(const char*)>("rmdir");
    step();
    return real(path);
}

int remove(const char* path) {
    static auto real = next<int (*)(const char*)>("remove");
    step();
    return real(path);
}

int fsync(int file) {
    static auto real = next<int (*)(int)>("fsync");
    step();
    return real(file);
}

int fdatasync(int file) {
    static auto real = next<int (*)(int)>("fdatasync");
    step();
    return real(file);
}
}

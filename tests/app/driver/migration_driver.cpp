// A launch reduced to what the migration of earlier versions' folders needs, run as a process of its own
// so that tests can kill it part-way or take away its right to write: the sandbox is FOLIVAN_HOME; the
// local store opens, its readiness step runs, the application delegate migrates, the process ends with
// status 0 ("ready=<0|1>" on standard output).
//
//   migration_driver [--read-only-documents] [--batch-size=N]
//
// With --read-only-documents the Documents folder itself cannot be written for the whole run, while the
// folders in it can: read-only bind mounts in a mount namespace of its own when the process is root (whom
// permissions do not stop), the folder's permissions otherwise. Status 77 when that cannot be arranged.
// With --batch-size=N the migration saves N folders to a commit.

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/AppDelegate.h"
#include "app/LegacyFolderMigration.h"
#include "core/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "storage/DocumentStore.h"

namespace {

// Like taking the write permission from the Documents folder alone: its subfolders stay writable.
bool makeDocumentsReadOnly() {
    std::string documents = platform::Sandbox::documentsPath();
    if (::geteuid() != 0) return ::chmod(documents.c_str(), 0555) == 0;
    std::string writable = platform::Sandbox::root() + "/.writable-documents";
    std::error_code error;
    std::filesystem::create_directories(writable, error);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(documents.c_str(), writable.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(documents.c_str(), documents.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, documents.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return false;
    for (const auto& entry : std::filesystem::directory_iterator(writable, error)) {
        if (!entry.is_directory()) continue;
        std::string inside = documents + "/" + entry.path().filename().string();
        if (::mount(entry.path().c_str(), inside.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--read-only-documents" && !makeDocumentsReadOnly()) return 77;
        if (argument.starts_with("--batch-size="))
            folivan::LegacyFolderMigration::setBatchSize(std::stoul(argument.substr(13)));
    }
    kes_log_init();
    auto store = folivan::DocumentStore::localInstance();
    platform::RunLoop::main().runUntil([&] { return store->readinessStepRan(); }, 10);
    {
        folivan::AppDelegate delegate;
        delegate.migrateOldFolivanData({});
    }
    std::printf("ready=%d\n", store->isReady() ? 1 : 0);
    return 0;
}

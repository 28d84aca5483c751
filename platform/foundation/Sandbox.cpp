/*
 * Every path handed out here is built from one string, the root, which is worked out from the
 * environment on first use and can be replaced later. A mutex guards that string; readers copy it
 * under the lock and do their disk work after releasing it. A path obtained before setRoot() keeps
 * pointing into the old root.
 */
#include "platform/foundation/Sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/FileUtilities.h"

namespace platform {
namespace {

// Hold this while using the reference rootStorage() returns; rootStorage() takes no lock itself.
std::mutex rootMutex;

// Never destroyed: a thread still saving or uploading while the process exits asks for its paths.
std::string& rootStorage() {
    // The environment is read once, and a variable set to nothing counts as unset.
    // XDG_DATA_HOME=/data gives /data/folivan; with none of the three set, the root is
    // /tmp/.local/share/folivan.
    static auto* root = new std::string([] {
        if (const char* home = std::getenv("FOLIVAN_HOME"); home && *home) return std::string(home);
        if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
            return std::string(data) + "/folivan";
        const char* home = std::getenv("HOME");
        return std::string(home && *home ? home : "/tmp") + "/.local/share/folivan";
    }());
    return *root;
}

std::string folder(const std::string& relative) {
    std::string path = Sandbox::root() + "/" + relative;
    makeDirectories(path);
    return path;
}

}  // namespace

std::string Sandbox::root() {
    std::lock_guard guard(rootMutex);
    return rootStorage();
}

void Sandbox::setRoot(const std::string& path) {
    makeDirectories(path);
    std::lock_guard guard(rootMutex);
    rootStorage() = path;
}

std::string Sandbox::documentsPath() { return folder("Documents"); }
std::string Sandbox::libraryPath() { return folder("Library"); }
std::string Sandbox::cachesPath() { return folder("Library/Caches"); }
std::string Sandbox::preferencesPath() { return folder("Library/Preferences"); }
std::string Sandbox::temporaryPath() { return folder("tmp"); }
std::string Sandbox::configurationPath() { return root() + "/configuration.plist"; }

std::optional<std::string> Sandbox::ubiquityContainerPath() {
    std::string path = Configuration::string("icloud_container");
    // The error code keeps a failed lookup from throwing: the container then counts as absent.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_directory(path, error)) return std::nullopt;
    return path;
}

}  // namespace platform

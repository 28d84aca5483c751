#pragma once
// The installation's folders: one root (FOLIVAN_HOME, by default $XDG_DATA_HOME/folivan) holding
// Documents/, Library/, Library/Caches/, Library/Preferences/ and tmp/. Folders are made when first
// asked for. Safe from any thread; tests point the root at a folder of their own.

#include <optional>
#include <string>

namespace platform {

class Sandbox {
public:
    static std::string root();
    // Points every path below at a new root (made if missing).
    static void setRoot(const std::string& path);

    static std::string documentsPath();
    static std::string libraryPath();
    static std::string cachesPath();
    static std::string preferencesPath();
    static std::string temporaryPath();

    // The installation's configuration file (a property list the user edits): client secrets, the
    // device profile, the iCloud container folder.
    static std::string configurationPath();

    // The iCloud container folder named by the configuration ("icloud_container"), when it exists now.
    static std::optional<std::string> ubiquityContainerPath();
};

}  // namespace platform

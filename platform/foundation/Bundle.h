#pragma once
// The application bundle: its version string, its resource folder and its localised string table.
// Safe from any thread.

#include <string>

namespace platform {

class Bundle {
public:
    // "CFBundleShortVersionString" of the build; tests may stand in another to act out an update.
    static std::string shortVersionString();
    static void setShortVersionString(const std::string& version);

    // The application's reverse-domain identifier, as services that ask which application calls see it.
    static std::string identifier() { return "org.folivan.Folivan"; }

    static std::string resourcePath();
    // A resource file's path; the file may not exist.
    static std::string pathForResource(const std::string& name, const std::string& type);
};

// The text shown to the user for an English key: the entry of resources/strings/<language>.plist for
// the user's language, or the key itself.
std::string localized(const std::string& key);

}  // namespace platform

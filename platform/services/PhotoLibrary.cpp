/*
 * Finds the user's picture folder, lists the photos directly in it and decodes one on request.
 * photos and isAvailable both start from folder, which tries the configuration, then
 * user-dirs.dirs through picturesDirFromUserDirs, then the home folder. Nothing is cached, so a
 * changed setting or file counts at the next call.
 */
#include "platform/services/PhotoLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

namespace platform {

namespace {

// The lambda takes an unsigned char because tolower is undefined for negative values, which bytes
// of UTF-8 names can be where char is signed.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool hasSuffix(const std::string& text, const std::string& suffix) {
    // The size test comes first, as the subtraction would wrap round for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isPng(const std::string& name) { return hasSuffix(lowercase(name), ".png"); }

bool isPhotoName(const std::string& name) {
    const std::string lower = lowercase(name);
    return !name.empty() && name[0] != '.' &&
           (hasSuffix(lower, ".jpg") || hasSuffix(lower, ".jpeg") || hasSuffix(lower, ".png"));
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

// Reads the file line by line without running a shell. A line that breaks a rule is skipped, not
// fatal, and the last good one wins, as a later assignment would in a shell.
std::optional<std::string> PhotoLibrary::picturesDirFromUserDirs(const std::string& text,
                                                                 const std::string& home) {
    std::istringstream lines(text);
    std::string line;
    std::optional<std::string> found;
    while (std::getline(lines, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::string key = "XDG_PICTURES_DIR=";
        if (line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        // Trailing blanks and the carriage return of a CRLF file would hide the closing quote from
        // the next check.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        // Quotes, escapes and other expansions are what a shell would read; such a value is not taken.
        if (value.find_first_of("\"\\`") != std::string::npos) continue;
        if (value.rfind("$HOME/", 0) == 0) {
            if (home.empty()) continue;
            // Dropping 5 characters removes "$HOME" but keeps the slash: with home "/home/u",
            // "$HOME/Pics" becomes "/home/u/Pics".
            value = home + value.substr(5);
        }
        // Refuses relative paths and any variable still in the text, including a bare "$HOME" with
        // no slash after it.
        if (value.empty() || value[0] != '/' || value.find('$') != std::string::npos) continue;
        found = value;
    }
    return found;
}

std::optional<std::string> PhotoLibrary::folder() {
    const std::string configured = Configuration::string("photo_library");
    if (!configured.empty()) return configured;
    const std::string home = environment("HOME");
    std::string config = environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, in favour of .config in the
    // home folder.
    if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
    if (!config.empty()) {
        if (auto text = readFile(config + "/user-dirs.dirs", 1 << 16)) {
            const std::string contents(text->begin(), text->end());
            if (auto pictures = picturesDirFromUserDirs(contents, home)) return pictures;
        }
    }
    if (home.empty()) return std::nullopt;
    return home + "/Pictures";
}

bool PhotoLibrary::isAvailable() {
    auto path = folder();
    std::error_code error;
    // The error_code form answers false for a missing or unreadable path instead of throwing.
    return path && std::filesystem::is_directory(*path, error);
}

std::vector<PhotoLibrary::Photo> PhotoLibrary::photos() {
    std::vector<Photo> found;
    auto path = folder();
    std::error_code error;
    if (!path || !std::filesystem::is_directory(*path, error)) return found;
    // Both the opening and each step report through error, so a folder that fails midway ends the
    // loop and the photos found so far are still returned.
    for (std::filesystem::directory_iterator it(*path, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A symbolic link may lead out of the folder, to any file the user can read: only the folder's own
        // files are its photos.
        std::error_code kindError;
        if (isPhotoName(name) && it->is_regular_file(kindError) && !it->is_symlink(kindError))
            found.push_back({ name, it->path().string() });
    }
    // Directory order is unspecified, so sorting makes the list repeatable. Names compare by
    // bytes: "B.jpg" comes before "a.jpg".
    std::sort(found.begin(), found.end(), [](const Photo& a, const Photo& b) { return a.name < b.name; });
    return found;
}

// The name's ending picks the codec, not the content; whatever does not end in .png goes to the
// JPEG decoder.
std::shared_ptr<Image> PhotoLibrary::decode(const std::string& path, std::string* error) {
    return isPng(path) ? PngCodec::decodeFile(path, error) : JpegCodec::decodeFile(path, error);
}

}  // namespace platform

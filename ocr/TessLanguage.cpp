/*
 * Finds, lists, checks and downloads the engine's language files, each named by its code and a
 * fixed suffix. Lookup and listing both prefer the user's folder and pass the system's files
 * through the same filter. A download runs from startDownload through the transfer's handlers to
 * downloadEnded, which tries the file in the engine, moves it into place and has the result
 * reported on the main queue. Two mutexes guard the state shared by all language objects: one the
 * running downloads and their options, the other the remembered load checks.
 */
#include "ocr/TessLanguage.h"

#include <tesseract/baseapi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/URL.h"
#include "platform/ui/ProgressView.h"

namespace folivan {
namespace {

namespace fs = std::filesystem;

// The names are keys for platform::localized, looked up at each use. A code missing here can still
// be listed from the user's folder, but it has no display name, and a system file for it is
// ignored.
constexpr std::pair<const char*, const char*> kCatalogue[] = {
    { "eng", "English" },
    { "cat", "Catalan" },
    { "ces", "Czech" },
    { "dan", "Danish" },
    { "deu", "German" },
    { "dan-frak", "Danish (Fraktur)" },
    { "pol", "Polish" },
    { "lit", "Lithuanian" },
    { "lav", "Latvian" },
    { "bul", "Bulgarian" },
    { "por", "Portuguese" },
    { "rus", "Russian" },
    { "ell", "Greek" },
    { "kor", "Korean" },
    { "slk", "Slovakian" },
    { "fra", "French" },
    { "ukr", "Ukrainian" },
    { "swe-frak", "Swedish (Fraktur)" },
    { "spa", "Spanish" },
    { "vie", "Vietnamese" },
    { "jpn", "Japanese" },
    { "nor", "Norwegian" },
    { "nld", "Dutch" },
    { "ita", "Italian" },
    { "fin", "Finnish" },
    { "hun", "Hungarian" },
    { "tur", "Turkish" },
    { "tgl", "Tagalog" },
    { "srp", "Serbian (Latin)" },
    { "slv", "Slovenian" },
    { "ron", "Romanian" },
    { "swe", "Swedish" },
    { "ind", "Indonesian" },
    { "chi_sim", "Chinese (Simplified)" },
    { "chi_tra", "Chinese (Traditional)" },
    { "deu-frak", "German (Fraktur)" },
};

constexpr std::string_view kSuffix = ".traineddata";
// The largest real model is under 25 MB; a reply past this is not a language file.
constexpr std::int64_t kLargestLanguageFile = std::int64_t(64) << 20;

// Guards both the set of running downloads and the options below.
std::mutex downloadsMutex;
// The languages being downloaded now: one transfer per language file at a time.
std::set<std::string> downloadsRunning;
// Copied when a download starts, so a later change does not touch a transfer under way.
platform::HttpDownload::Options downloadOptions;

// The error_code form answers false for a missing or unreadable path instead of throwing. A folder
// with the right name does not count.
bool exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

// A file of the system's folder counts for a catalogue language only when it holds what the catalogue
// promises: the system's "srp" is Serbian in Cyrillic letters, not the Latin the catalogue names.
bool systemFileServes(const std::string& code) { return code != "srp" && TessLanguage::uiNameFor(code); }

// A folder that is missing or cannot be opened gives an empty list; an error midway ends the walk
// and keeps the codes found so far.
std::vector<std::string> codesInFolder(const std::string& folder) {
    std::vector<std::string> codes;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // "deu.traineddata" has 15 characters and the suffix 12, which leaves "deu". The size test
        // drops a file named only ".traineddata", whose code would be empty.
        if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) continue;
        std::string code = name.substr(0, name.size() - kSuffix.size());
        if (TessLanguage::isValidCode(code)) codes.push_back(code);
    }
    return codes;
}

// Whether tesseract loads the file as the language code. Tried in a folder of its own, so that no other
// file there takes part and a file that does not load never reaches the languages folder.
bool loadsAsLanguage(const std::string& file, const std::string& code) {
    // mkdtemp overwrites the X's in this string with a unique ending, so checks running side by
    // side get separate folders and the string afterwards names the real one.
    std::string pattern = platform::Sandbox::temporaryPath() + "/language-check-XXXXXX";
    std::error_code error;
    fs::create_directories(platform::Sandbox::temporaryPath(), error);
    if (!::mkdtemp(pattern.data())) return false;
    const fs::path folder = fs::path(pattern) / "tessdata";
    fs::create_directory(folder, error);
    // The engine looks a file up by its code, so the candidate gets the plain name:
    // "deu.traineddata.download" is tried as "deu.traineddata".
    const fs::path candidate = folder / (code + std::string(kSuffix));
    // A link avoids copying megabytes but cannot cross file systems; the copy is the fallback. It
    // sets the error anew, so the test below sees the outcome of the last attempt.
    fs::create_hard_link(file, candidate, error);
    if (error) fs::copy_file(file, candidate, error);
    bool loads = false;
    if (!error) {
        tesseract::TessBaseAPI engine;
        // Init answers 0 on success.
        loads = engine.Init(folder.c_str(), code.c_str(), tesseract::OEM_DEFAULT) == 0;
        engine.End();
    }
    // Removes the whole trial folder. Where the candidate was a hard link, only that extra name
    // goes and the file itself stays.
    fs::remove_all(pattern, error);
    return loads;
}

// Guards the map only; it is not held while the engine tries a file.
std::mutex loadChecksMutex;
// What loadsAsLanguage found for a file, by path, size and time, so a list is not slowed by each showing.
std::map<std::string, std::pair<std::string, bool>> loadChecks;

}  // namespace

// m_lang is declared first and so initialised first. The name is looked up from it because the
// parameter has been moved from by then.
TessLanguage::TessLanguage(std::string code) : m_lang(std::move(code)), m_uiname(uiNameFor(m_lang)) {}

std::map<std::string, std::string> TessLanguage::allLanguagesDict() {
    std::map<std::string, std::string> catalogue;
    for (const auto& [code, name] : kCatalogue) catalogue.emplace(code, platform::localized(name));
    return catalogue;
}

std::optional<std::string> TessLanguage::uiNameFor(const std::string& code) {
    for (const auto& [known, name] : kCatalogue)
        if (code == known) return platform::localized(name);
    return std::nullopt;
}

// The constructor is private, so make_shared cannot be used. Objects must be owned by a
// shared_ptr, since startDownload calls shared_from_this. A code outside the catalogue still gives
// an object, without a display name.
std::shared_ptr<TessLanguage> TessLanguage::language(const std::string& code) {
    return std::shared_ptr<TessLanguage>(new TessLanguage(code));
}

std::vector<std::shared_ptr<TessLanguage>> TessLanguage::downloadedLanguages() {
    // The user's codes come first and unfiltered, so a language present in both folders is listed
    // once, matching the file that installedPathForLanguage picks.
    std::vector<std::string> codes = codesInFolder(tesseractDataRoot() + "/tessdata");
    for (const std::string& code : codesInFolder(systemDataFolder()))
        if (systemFileServes(code) && std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    std::vector<std::shared_ptr<TessLanguage>> languages;
    for (const std::string& code : codes) {
        auto entry = language(code);
        entry->setSelected(code == "eng");
        languages.push_back(entry);
    }
    // Entries that compare equal, such as several without a display name, keep the order in which
    // they were found.
    std::stable_sort(languages.begin(), languages.end(),
                     [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    return languages;
}

// With no dot or slash allowed, a code cannot lead out of the folder it is appended to. The
// underscore and hyphen are needed for codes such as "chi_sim" and "dan-frak"; digits and capitals
// are refused.
bool TessLanguage::isValidCode(const std::string& code) {
    return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == '_' || c == '-';
    });
}

std::string TessLanguage::tesseractDataRoot() { return platform::Sandbox::documentsPath(); }

std::string TessLanguage::pathForLanguage(const std::string& code) {
    if (!isValidCode(code)) return {};
    return tesseractDataRoot() + "/tessdata/" + code + std::string(kSuffix);
}

// Only presence is tested, not whether the engine can load the file. An invalid code yields an
// empty path, which exists() treats as missing.
std::optional<std::string> TessLanguage::installedPathForLanguage(const std::string& code) {
    if (std::string own = pathForLanguage(code); exists(own)) return own;
    if (!isValidCode(code) || !systemFileServes(code)) return std::nullopt;
    if (std::string system = systemDataFolder() + "/" + code + std::string(kSuffix); exists(system))
        return system;
    return std::nullopt;
}

// An empty variable counts as unset. "/usr/share/" becomes "/usr/share/tessdata", while
// "/opt/tessdata/" only loses its slash.
std::string TessLanguage::systemDataFolder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    std::string folder = prefix && *prefix ? prefix : FOLIVAN_TESSDATA_DIR;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // As tesseract reads it: the variable names the tessdata folder or the folder above it.
    if (!folder.ends_with("tessdata")) folder += "/tessdata";
    return folder;
}

std::optional<std::string> TessLanguage::downloadURLForLanguage(const std::string& code) {
    std::string base = platform::Configuration::string("ocr_language_server");
    if (base.empty() || !isValidCode(code)) return std::nullopt;
    if (base.back() != '/') base += '/';
    return base + "tesseract3/" + code + std::string(kSuffix);
}

void TessLanguage::setDownloadOptions(platform::HttpDownload::Options options) {
    std::lock_guard guard(downloadsMutex);
    downloadOptions = options;
}

bool TessLanguage::isDownloaded() const { return installedPathForLanguage(m_lang).has_value(); }

bool TessLanguage::ownFileFailsToLoad() const {
    const std::string path = pathForLanguage(m_lang);
    std::error_code error;
    if (!exists(path)) return false;
    const auto size = fs::file_size(path, error);
    const auto time = fs::last_write_time(path, error).time_since_epoch().count();
    // A file of 1000 bytes with time 5 gets "1000@5". A replacement with another size or time no
    // longer matches and is tried again.
    const std::string stamp = std::to_string(size) + "@" + std::to_string(time);
    {
        std::lock_guard guard(loadChecksMutex);
        if (auto known = loadChecks.find(path); known != loadChecks.end() && known->second.first == stamp)
            return !known->second.second;
    }
    // Runs without the lock, so a slow load does not hold up questions about other files. Two
    // threads may then test the same file, and each stores its finding.
    const bool loads = loadsAsLanguage(path, m_lang);
    std::lock_guard guard(loadChecksMutex);
    loadChecks[path] = { stamp, loads };
    return !loads;
}

bool TessLanguage::removeOwnFile() const {
    std::error_code error;
    return fs::remove(pathForLanguage(m_lang), error) && !error;
}

// The other's name against this one's: lists sorted with it run from Z to A, German before English, as
// the lists of downloaded languages always have.
int TessLanguage::compare(const TessLanguage& other) const {
    // string::compare may give any integer, so the sign is reduced to -1, 0 or 1. A missing name
    // counts as empty and therefore sorts last.
    int order = other.m_uiname.value_or("").compare(m_uiname.value_or(""));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::string TessLanguage::description() const {
    return platform::format("Tesseract language %@ (%@)", m_uiname.value_or("(null)"), m_lang);
}

bool TessLanguage::startDownload() {
    // No delegate call is made in this case. A user's file that is present but does not load also
    // ends here, so it has to be removed before it can be fetched again.
    if (isDownloaded()) return true;
    auto self = shared_from_this();
    std::optional<std::string> url = downloadURLForLanguage(m_lang);
    if (!url) {
        KES_LOG("No download address for language %@", m_lang);
        // Goes through the main queue, as the other failures do, so that the delegate hears of
        // every failure on the same thread.
        platform::DispatchQueue::main().async([self] {
            if (auto delegate = self->m_delegate.lock())
                delegate->OCRlanguageDownloadFailed(
                    self, std::nullopt, platform::localized("No server for language files is configured."));
        });
        return true;
    }
    platform::HttpDownload::Options options;
    {
        std::lock_guard guard(downloadsMutex);
        // Test and entry are one step under the lock, so two callers cannot both start. It comes
        // after the address check because from here on the entry stays until downloadEnded erases
        // it. A second caller's delegate hears nothing.
        if (!downloadsRunning.insert(m_lang).second) {
            KES_LOG("Download of %@ is already running", m_lang);
            return true;
        }
        options = downloadOptions;
    }
    // A limit of zero, below zero or above 64 MiB (67,108,864 bytes) becomes 64 MiB; a smaller
    // positive one is kept.
    if (options.maxBytes <= 0 || options.maxBytes > kLargestLanguageFile)
        options.maxBytes = kLargestLanguageFile;
    std::string path = pathForLanguage(m_lang);
    fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        KES_LOG("Destination directory %@ exists", folder.string());
    } else {
        KES_LOG("Destination directory %@ does not exist", folder.string());
        fs::create_directories(folder, error);
    }
    // Not ending in "traineddata", a half-written file is never taken for a language.
    std::string temporaryPath = path + ".download";
    // The address may carry a user name and password, which have no place in a log.
    KES_LOG("Downloading %@", platform::URL::withoutUserInfo(*url));
    if (auto delegate = m_delegate.lock()) delegate->OCRlanguageDownloadStarting(self);
    // The end handler owns the language and keeps it alive until downloadEnded has run, even when
    // whoever asked has let go. The progress handler needs no share of its own.
    std::weak_ptr<TessLanguage> weak = self;
    platform::HttpDownload::start(
        *url, temporaryPath, options,
        [weak](float progress) {
            if (auto language = weak.lock())
                if (language->m_downloadBar) language->m_downloadBar->setProgress(progress);
        },
        [self, temporaryPath](const platform::HttpDownload::Result& result) {
            self->downloadEnded(result, temporaryPath);
        });
    return true;
}

void TessLanguage::downloadEnded(const platform::HttpDownload::Result& result,
                                 const std::string& temporaryPath) {
    // A copy, because the steps below can still turn a good transfer into a failure, and the
    // report must show that final outcome.
    platform::HttpDownload::Result outcome = result;
    std::error_code error;
    if (!outcome.failed() && outcome.status == 200 && !loadsAsLanguage(temporaryPath, m_lang)) {
        // A reply of 200 may still be an error page, a proxy's notice or a damaged file.
        outcome.error = platform::HttpResponse::Error::Failed;
        outcome.errorDescription =
            platform::localized("The downloaded file is not a language file that can be used.");
    }
    if (!outcome.failed() && outcome.status == 200) {
        // The temporary file lies in the same folder, so the rename stays within one file system
        // and the language appears complete or not at all.
        fs::rename(temporaryPath, pathForLanguage(m_lang), error);
        if (error) {
            outcome.error = platform::HttpResponse::Error::Failed;
            outcome.errorDescription = error.message();
        }
    }
    bool installed = !outcome.failed() && outcome.status == 200;
    if (!installed) fs::remove(temporaryPath, error);
    {
        // Erased only after the rename or removal, because a new download of this language writes
        // to the same temporary path. Erased before the report, so that a delegate that retries at
        // once is not turned away as already running.
        std::lock_guard guard(downloadsMutex);
        downloadsRunning.erase(m_lang);
    }
    if (installed)
        requestFinished(outcome);
    else
        requestFailed(outcome);
}

void TessLanguage::requestFinished(const platform::HttpDownload::Result& result) {
    KES_LOG("Download finished: %@ : %@", result.statusLine, result.errorDescription);
    // Nothing is backed up from this installation's folders, so nothing needs excluding.
    auto self = shared_from_this();
    // The captured self keeps the language alive until the block runs. The delegate is locked only
    // then, so a watcher that has gone in the meantime is skipped.
    platform::DispatchQueue::main().async([self] {
        if (auto delegate = self->m_delegate.lock()) delegate->OCRlanguageDownloadComplete(self);
    });
}

void TessLanguage::requestFailed(const platform::HttpDownload::Result& result) {
    platform::Console::write(
        platform::format("Download failed: %@, %@ : %@", result.statusLine, m_lang, result.errorDescription));
    // The two are filled independently: a reply of 404 gives its status line, while a file
    // rejected after a 200 gives only the error text.
    std::optional<std::string> status;
    if (result.status != 200 && !result.statusLine.empty()) status = result.statusLine;
    std::optional<std::string> error;
    if (result.failed()) error = result.errorDescription;
    auto self = shared_from_this();
    platform::DispatchQueue::main().async([self, status, error] {
        if (auto delegate = self->m_delegate.lock()) delegate->OCRlanguageDownloadFailed(self, status, error);
    });
}

}  // namespace folivan

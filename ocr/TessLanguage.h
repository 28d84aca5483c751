#pragma once
// One recognition language: its engine code, its display name, whether its language file is on the
// device, and the download of that file from the language-data server (whose base address is the
// configuration's "ocr_language_server"). Also the catalogue of the offered languages and the places
// where language files live: the user's Documents/tessdata, and the folder of languages installed for
// the whole system (tesseract's own: TESSDATA_PREFIX, else the one it was built with), which counts as
// on the device. Made on demand and held by whoever asked; class operations are safe from any thread,
// a language object is used from the main thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ocr/TessLanguageDelegateProtocol.h"
#include "platform/net/HttpDownload.h"

namespace platform {
class ProgressView;
}

namespace folivan {

class TessLanguage : public std::enable_shared_from_this<TessLanguage> {
public:
    // Code to display name, made anew on each call.
    static std::map<std::string, std::string> allLanguagesDict();
    // Nothing for a code outside the catalogue.
    static std::optional<std::string> uiNameFor(const std::string& code);
    static std::shared_ptr<TessLanguage> language(const std::string& code);
    // One per language file on the device (the user's, then the system's catalogue languages not already
    // among them), sorted with compare(); English is the selected one.
    static std::vector<std::shared_ptr<TessLanguage>> downloadedLanguages();

    // Codes become file names and addresses: only lower-case letters, "_" and "-" are taken.
    static bool isValidCode(const std::string& code);
    // The user's data root, the Documents folder; its "tessdata" folder holds the downloaded files.
    static std::string tesseractDataRoot();
    // Where the download of the code goes; empty for a code that is not valid.
    static std::string pathForLanguage(const std::string& code);
    // The language file recognition loads: the user's, else the system's; nothing when neither exists.
    static std::optional<std::string> installedPathForLanguage(const std::string& code);
    // The system's tessdata folder.
    static std::string systemDataFolder();
    // The server's base address followed by "tesseract3/<code>.traineddata"; nothing without a configured
    // server or for a code that is not valid.
    static std::optional<std::string> downloadURLForLanguage(const std::string& code);
    // Time-outs of the downloads that start from now on (tests shorten them).
    static void setDownloadOptions(platform::HttpDownload::Options options);

    const std::string& lang() const { return m_lang; }
    const std::optional<std::string>& uiname() const { return m_uiname; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    const std::shared_ptr<platform::ProgressView>& downloadBar() const { return m_downloadBar; }
    void setDownloadBar(std::shared_ptr<platform::ProgressView> bar) { m_downloadBar = std::move(bar); }
    void setDelegate(std::weak_ptr<TessLanguageDelegateProtocol> delegate) {
        m_delegate = std::move(delegate);
    }

    bool isDownloaded() const;
    // Whether the user's own file of this language is there and tesseract cannot load it (remembered
    // per file, so asking again costs nothing until the file changes).
    bool ownFileFailsToLoad() const;
    // Deletes the user's own file of this language; the system's are left alone.
    bool removeOwnFile() const;
    // Starts the download unless the file is there or this language is being downloaded already. The
    // body lands under a temporary name, at most 64 MiB after decompression, and becomes the language
    // file only when the server answered 200, sent all of it, and tesseract loads it. Always answers true.
    bool startDownload();
    // By display name, the other's against this one's: -1, 0 or 1.
    int compare(const TessLanguage& other) const;
    // "Tesseract language <uiname> (<lang>)".
    std::string description() const;

private:
    explicit TessLanguage(std::string code);
    void downloadEnded(const platform::HttpDownload::Result& result, const std::string& temporaryPath);
    void requestFinished(const platform::HttpDownload::Result& result);
    void requestFailed(const platform::HttpDownload::Result& result);

    std::string m_lang;
    std::optional<std::string> m_uiname;
    bool m_selected{ false };
    std::shared_ptr<platform::ProgressView> m_downloadBar;
    std::weak_ptr<TessLanguageDelegateProtocol> m_delegate;
};

}  // namespace folivan

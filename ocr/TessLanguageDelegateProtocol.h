#pragma once
// What a language download tells its watcher: the start on the thread that asked for it, the end
// (complete or failed) on the main queue. Held weakly by the language.

#include <memory>
#include <optional>
#include <string>

namespace folivan {

class TessLanguage;

class TessLanguageDelegateProtocol {
public:
    virtual ~TessLanguageDelegateProtocol() = default;
    virtual void OCRlanguageDownloadStarting(const std::shared_ptr<TessLanguage>& language) = 0;
    virtual void OCRlanguageDownloadComplete(const std::shared_ptr<TessLanguage>& language) = 0;
    // status: the server's status line when it answered other than 200; error: what went wrong in words.
    virtual void OCRlanguageDownloadFailed(const std::shared_ptr<TessLanguage>& language,
                                           const std::optional<std::string>& status,
                                           const std::optional<std::string>& error) = 0;
};

}  // namespace folivan

#pragma once
// What the details screen uses of text recognition, which lives in a folder above the library: a
// language (its name, its file on the device and the file's download), a task that recognises one page
// at a time, the language picker and the screen of the recognised text. The application target installs
// the real ones at launch; without them the screen shows a page's language code as it is stored and the
// OCR rows open nothing. install and installed are safe from any thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

namespace platform {
class ProgressView;
}

namespace folivan {

class RecognitionLanguage;
class RecognitionTask;

// Hears a language download: the start on the thread that asked for it, the end on the main queue.
// Held weakly by the language.
class RecognitionLanguageDelegate {
public:
    virtual ~RecognitionLanguageDelegate() = default;
    virtual void OCRlanguageDownloadStarting(const std::shared_ptr<RecognitionLanguage>& language) = 0;
    virtual void OCRlanguageDownloadComplete(const std::shared_ptr<RecognitionLanguage>& language) = 0;
    // status: the server's status line when it answered other than 200; error: what went wrong in words.
    virtual void OCRlanguageDownloadFailed(const std::shared_ptr<RecognitionLanguage>& language,
                                           const std::optional<std::string>& status,
                                           const std::optional<std::string>& error) = 0;
};

// One recognition language. Main thread.
class RecognitionLanguage {
public:
    virtual ~RecognitionLanguage() = default;
    virtual std::string lang() const = 0;
    virtual std::optional<std::string> uiname() const = 0;
    virtual bool isDownloaded() const = 0;
    virtual std::shared_ptr<platform::ProgressView> downloadBar() const = 0;
    virtual void setDownloadBar(std::shared_ptr<platform::ProgressView> bar) = 0;
    virtual void setDelegate(std::weak_ptr<RecognitionLanguageDelegate> delegate) = 0;
    virtual bool startDownload() = 0;
};

// Recognises pages one at a time on its owner's thread and stores each result on its page. progress is
// asked on that thread with the current page's share done (0 to 1); answering false stops the page.
// cancel may be set from any thread and is never cleared. Letting go of the task while it recognises
// cancels that page.
class RecognitionTask {
public:
    virtual ~RecognitionTask() = default;
    virtual void setLangId(const std::string& code) = 0;
    virtual void setPageUUID(const std::string& uuid) = 0;
    virtual bool processSinglePage() = 0;
    virtual void setCancel(bool cancel) = 0;
    virtual bool cancel() const = 0;
    // Set before the first page; kept for the life of the task.
    virtual void setProgress(std::function<bool(float progress)> progress) = 0;
};

// The screen that asks for a recognition language. Main thread; held weakly by the picker.
class RecognitionLanguagePickerDelegate {
public:
    virtual ~RecognitionLanguagePickerDelegate() = default;
    virtual std::optional<std::string> ocrLanguage() = 0;
    virtual void setOcrLanguage(const std::optional<std::string>& code) = 0;
};

struct DetailsRecognition {
    // Nothing for a code that cannot name a language file.
    std::function<std::shared_ptr<RecognitionLanguage>(const std::string& code)> language;
    std::function<std::shared_ptr<RecognitionTask>()> makeTask;
    // The picker ticks the display name given (none ticks nothing).
    std::function<std::shared_ptr<platform::ViewController>(std::weak_ptr<RecognitionLanguagePickerDelegate>,
                                                            std::optional<std::string> currentLanguage)>
        makeLanguagePicker;
    // The recognised text of the document documentUUID, with the export menu behind its action button.
    std::function<std::shared_ptr<platform::ViewController>(std::string text, std::string documentUUID)>
        makeResultScreen;

    static void install(DetailsRecognition recognition);
    static DetailsRecognition installed();
};

}  // namespace folivan

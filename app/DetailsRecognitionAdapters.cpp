/*
 * Lets the details screen use text recognition through the library's own interfaces, without
 * knowing the classes behind them. installDetailsRecognition registers a set of factories; the
 * screen's calls then go through thin adapters to the catalogue language, the OCR task and the
 * language list. Events travel the other way: the adapters are the delegates of what they wrap and
 * pass download and progress news on to the screen. Screens are held weakly, so an adapter that
 * outlives its screen simply drops the news.
 */
#include "app/DetailsRecognitionAdapters.h"

#include <utility>

#include "library/DetailsRecognition.h"
#include "ocr/OCRLanguageViewController.h"
#include "ocr/OCRResultViewController.h"
#include "ocr/OCRTask.h"
#include "ocr/OCRTaskDelegateProtocol.h"
#include "ocr/TessLanguage.h"

namespace folivan {
namespace {

// A catalogue language. While its download runs it keeps itself alive, so the end of the download always
// reaches the screen, even one that has chosen another language since.
class Language : public RecognitionLanguage,
                 public TessLanguageDelegateProtocol,
                 public std::enable_shared_from_this<Language> {
public:
    explicit Language(std::shared_ptr<TessLanguage> language) : m_language(std::move(language)) {}

    std::string lang() const override { return m_language->lang(); }
    std::optional<std::string> uiname() const override { return m_language->uiname(); }
    bool isDownloaded() const override { return m_language->isDownloaded(); }
    std::shared_ptr<platform::ProgressView> downloadBar() const override { return m_language->downloadBar(); }
    void setDownloadBar(std::shared_ptr<platform::ProgressView> bar) override {
        m_language->setDownloadBar(std::move(bar));
    }
    void setDelegate(std::weak_ptr<RecognitionLanguageDelegate> delegate) override {
        m_delegate = std::move(delegate);
    }
    // Takes the reference to itself and becomes the delegate before the download starts, so an
    // event raised during the start already finds both. The object must be owned by a shared_ptr,
    // or shared_from_this throws.
    bool startDownload() override {
        m_downloading = shared_from_this();
        m_language->setDelegate(std::weak_ptr<TessLanguageDelegateProtocol>(m_downloading));
        return m_language->startDownload();
    }

    void OCRlanguageDownloadStarting(const std::shared_ptr<TessLanguage>&) override {
        if (auto delegate = m_delegate.lock()) delegate->OCRlanguageDownloadStarting(shared_from_this());
    }
    void OCRlanguageDownloadComplete(const std::shared_ptr<TessLanguage>&) override {
        // Moves the self-reference into a local, which breaks the cycle but keeps the object alive
        // to the end of this method. Clearing the member outright could destroy the object before
        // the delegate is told, when no one else holds it.
        auto self = std::exchange(m_downloading, nullptr);
        if (auto delegate = m_delegate.lock()) delegate->OCRlanguageDownloadComplete(shared_from_this());
    }
    void OCRlanguageDownloadFailed(const std::shared_ptr<TessLanguage>&,
                                   const std::optional<std::string>& status,
                                   const std::optional<std::string>& error) override {
        // A failure ends the download as completion does, so the self-reference is given up here
        // in the same way.
        auto self = std::exchange(m_downloading, nullptr);
        if (auto delegate = m_delegate.lock())
            delegate->OCRlanguageDownloadFailed(shared_from_this(), status, error);
    }

private:
    std::shared_ptr<TessLanguage> m_language;
    std::weak_ptr<RecognitionLanguageDelegate> m_delegate;
    std::shared_ptr<Language> m_downloading;
};

// The OCR task, which hears its own progress and passes it on.
class Task : public RecognitionTask, public OCRTaskDelegateProtocol {
public:
    Task() { m_task->setDelegate(this); }
    // The task holds a bare pointer to this adapter and is itself shared, so it may live longer;
    // the pointer is cleared before the adapter goes.
    ~Task() override { m_task->setDelegate(nullptr); }

    void setLangId(const std::string& code) override { m_task->setLangId(code); }
    void setPageUUID(const std::string& uuid) override { m_task->setPageUUID(uuid); }
    bool processSinglePage() override { return m_task->processSinglePage(); }
    void setCancel(bool cancel) override { m_task->setCancel(cancel); }
    bool cancel() const override { return m_task->cancel(); }
    void setProgress(std::function<bool(float)> progress) override { m_progress = std::move(progress); }

    // The answer of the screen's function goes back to the task unchanged; with no function set
    // the answer is true.
    bool OCRprocessingProgress(OCRTask&, float progress) override {
        return m_progress ? m_progress(progress) : true;
    }

private:
    std::shared_ptr<OCRTask> m_task{ OCRTask::make() };
    std::function<bool(float)> m_progress;
};

// The language list, answering for the details screen that opened it.
class LanguagePicker : public OCRLanguageViewController, public OCRLanguageViewDelegateProtocol {
public:
    explicit LanguagePicker(std::weak_ptr<RecognitionLanguagePickerDelegate> screen)
        : m_screen(std::move(screen)) {}

    // A closed details screen reads as no language chosen, and a choice made after that is dropped
    // by setOcrLanguage.
    std::optional<std::string> ocrLanguage() override {
        auto screen = m_screen.lock();
        return screen ? screen->ocrLanguage() : std::nullopt;
    }
    void setOcrLanguage(const std::optional<std::string>& code) override {
        if (auto screen = m_screen.lock()) screen->setOcrLanguage(code);
    }

private:
    std::weak_ptr<RecognitionLanguagePickerDelegate> m_screen;
};

}  // namespace

void installDetailsRecognition() {
    DetailsRecognition recognition;
    recognition.language = [](const std::string& code) -> std::shared_ptr<RecognitionLanguage> {
        // The code is checked before the catalogue is asked. An invalid code and one without an
        // entry both give null, so the caller must test the result.
        if (!TessLanguage::isValidCode(code)) return nullptr;
        auto language = TessLanguage::language(code);
        // Each call makes a new adapter, so two requests for one code do not share a delegate or a
        // self-reference here.
        return language ? std::make_shared<Language>(language) : nullptr;
    };
    recognition.makeTask = [] { return std::make_shared<Task>(); };
    recognition.makeLanguagePicker = [](std::weak_ptr<RecognitionLanguagePickerDelegate> screen,
                                        std::optional<std::string> current) {
        auto picker = std::make_shared<LanguagePicker>(std::move(screen));
        // The picker is its own delegate, which can be set only once a shared_ptr owns it, hence
        // here and not in the constructor. The weak pointer keeps it from holding itself alive.
        picker->setDelegate(std::weak_ptr<OCRLanguageViewDelegateProtocol>(picker));
        picker->setCurrentLanguage(std::move(current));
        return picker;
    };
    recognition.makeResultScreen = [](std::string text, std::string documentUUID) {
        auto result = std::make_shared<OCRResultViewController>();
        result->setOcrText(std::move(text));
        result->setDocumentUUID(std::move(documentUUID));
        return result;
    };
    DetailsRecognition::install(std::move(recognition));
}

}  // namespace folivan

#pragma once
// The "Details" form of a document, or of one page of it: when it was scanned, its title, category and
// store (device or iCloud), and text recognition in a chosen language, downloading the language first
// when needed; from it the recognised text opens. Rebuilt on every announced save. Main thread only,
// except a recognition run, which works on a thread of its own and reaches the screen only through the
// main queue while the screen lives; leaving the screen stops the run. Owned by the navigation
// controller that shows it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/CategoryMenuProtocol.h"
#include "library/DetailsRecognition.h"
#include "platform/ui/AlertView.h"
#include "ui/forms/TableController.h"

namespace platform {
class ProgressView;
class View;
}  // namespace platform

namespace folivan {

class Document;
class Page;
class TableRow;
class ThumbnailButton;

class DocumentDetailsViewController : public TableController,
                                      public CategoryMenuProtocol,
                                      public RecognitionLanguagePickerDelegate,
                                      public RecognitionLanguageDelegate,
                                      public platform::AlertViewDelegate {
public:
    static constexpr double headerHeight = 116;

    DocumentDetailsViewController();
    ~DocumentDetailsViewController() override;
    // The form of a whole document, or of the one page (and its document).
    static std::shared_ptr<DocumentDetailsViewController> withDocumentUUID(const std::string& uuid);
    static std::shared_ptr<DocumentDetailsViewController> withPageUUID(const std::string& uuid);

    // Choose the mode before the screen is shown.
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }
    const std::string& pageUUID() const { return m_pageUUID; }
    void setPageUUID(std::string uuid) { m_pageUUID = std::move(uuid); }

    // The category the picker ticks: the one picked last, else the document's.
    std::shared_ptr<PresetBase> preset() override;
    void setPreset(std::shared_ptr<PresetBase> preset) override;
    const std::optional<std::string>& updatedPresetString() const { return m_updatedPresetString; }

    // The remembered recognition language, and the one picked (none forgets it).
    std::optional<std::string> ocrLanguage() override;
    void setOcrLanguage(const std::optional<std::string>& code) override;

    void OCRlanguageDownloadStarting(const std::shared_ptr<RecognitionLanguage>& language) override;
    void OCRlanguageDownloadComplete(const std::shared_ptr<RecognitionLanguage>& language) override;
    void OCRlanguageDownloadFailed(const std::shared_ptr<RecognitionLanguage>& language,
                                   const std::optional<std::string>& status,
                                   const std::optional<std::string>& error) override;
    // The download prompt: "No" (0) forgets the language, "Yes" downloads it.
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int index) override;

    void titleChanged(TableRow& row);
    void categoryButtonTouched(TableRow& row);
    void icloudButtonTouched(TableRow& row);
    void ocrButtonTouched(TableRow& row);
    void showOCRTouched(TableRow& row);

    // Starts a run over the pages in ocrLang's language; a run still going is stopped.
    void doOCR();
    void reloadData();
    void hideKeyboard();
    void buildTableContents() override;

    // The language being downloaded or about to be used.
    const std::shared_ptr<RecognitionLanguage>& ocrLang() const { return m_ocrLang; }
    const std::shared_ptr<platform::ProgressView>& ocrProgressBar() const { return m_ocrProgressBar; }
    // The alert shown last (download prompt or failure).
    const std::shared_ptr<platform::AlertView>& alert() const { return m_alert; }
    const std::shared_ptr<ThumbnailButton>& thumbnailButton() const { return m_thumbnailButton; }
    // Whether a run is going.
    bool isRecognising() const;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

private:
    struct Run;
    struct Resolved;
    Resolved getDocumentAndPage();
    // The one page in page mode, else the document's pages in page order.
    std::vector<std::shared_ptr<Page>> pagesConsidered(const Resolved& resolved) const;
    void rebuild();
    // Recognises the pages one after another on a thread of the run's own.
    static void recognise(const std::shared_ptr<Run>& run, std::shared_ptr<RecognitionTask> task,
                          std::vector<std::string> uuids);
    void runEnded(const std::shared_ptr<Run>& run);

    std::string m_documentUUID;
    std::string m_pageUUID;
    std::shared_ptr<PresetBase> m_preset;
    std::optional<std::string> m_updatedPresetString;
    std::shared_ptr<RecognitionLanguage> m_ocrLang;
    std::shared_ptr<platform::ProgressView> m_ocrProgressBar;
    std::shared_ptr<platform::AlertView> m_alert;
    std::shared_ptr<ThumbnailButton> m_thumbnailButton;
    std::shared_ptr<platform::View> m_headerView;
    // The run going now; the run owns its task.
    std::shared_ptr<Run> m_run;
};

}  // namespace folivan

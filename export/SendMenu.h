#pragma once
// The export menu: a grouped table of the ways a page, a document or a recognised text leaves the
// application (mail, the photo album, uploads to the signed-in services, open-in, printing). Callers set
// its inputs, wrap it in a navigation controller and present it; the rows are fixed when its view loads.
// Every export file is written into a folder of its own and removed after use. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/SendMenuButton.h"
#include "platform/services/DocumentInteractionController.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableViewController.h"

namespace folivan {

class Document;
class ExportFolder;
class Page;

class SendMenu : public platform::TableViewController,
                 public platform::MailComposerDelegate,
                 public platform::DocumentInteractionDelegate,
                 public platform::AlertViewDelegate {
public:
    SendMenu() : TableViewController(platform::TableView::Style::Grouped) {}

    const std::optional<std::string>& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::optional<std::string> uuid) { m_documentUUID = std::move(uuid); }
    const std::optional<std::string>& pageUUID() const { return m_pageUUID; }
    void setPageUUID(std::optional<std::string> uuid) { m_pageUUID = std::move(uuid); }
    const std::optional<std::string>& ocrText() const { return m_ocrText; }
    void setOcrText(std::optional<std::string> text) { m_ocrText = std::move(text); }
    const std::shared_ptr<platform::BarButtonItem>& parentButton() const { return m_parentButton; }
    void setParentButton(std::shared_ptr<platform::BarButtonItem> button) {
        m_parentButton = std::move(button);
    }

    const std::vector<std::shared_ptr<SendMenuButton>>& buttons() const { return m_buttons; }
    const std::shared_ptr<platform::DocumentInteractionController>& interactionController() const {
        return m_interactionController;
    }

    void actionDismissModal();
    void dismissMe();

    // The rows' operations.
    void emailAsTextButton();
    void emailAsPdfButton();
    void emailAsPassPdfButton();
    void emailAsJpegButton();
    void saveToCameraRollButton();
    void openInTxtButton();
    void openInPdfButton();
    void openInJpegButton();
    void printTextButton();
    void printButton();
    void uploadToEvenote(SendMenuButton&);
    void uploadToDropbox(SendMenuButton&);
    void uploadToGoogleDrive(SendMenuButton&);
    void uploadToWebDAV(SendMenuButton&);
    void sendPdfEmailWithPassword(const std::optional<std::string>& password);

    // The displayed section of a logical one, and the row of a displayed place.
    int getRealSection(int section) const;
    std::shared_ptr<SendMenuButton> getRealIndex(const platform::IndexPath& path) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    int numberOfSections(platform::TableView&) override;
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView&, const platform::IndexPath& path) override;

    void mailComposeControllerDidFinish(platform::MailComposer& composer, platform::MailComposeResult result,
                                        const std::optional<std::string>& error) override;
    void willBeginSendingToApplication(platform::DocumentInteractionController& controller,
                                       const std::string& application) override;
    void didEndSendingToApplication(platform::DocumentInteractionController& controller,
                                    const std::string& application) override;
    void didDismissOpenInMenu(platform::DocumentInteractionController& controller) override;
    void alertViewWillDismissWithButtonIndex(platform::AlertView& alert, int index) override;
    bool alertViewShouldEnableFirstOtherButton(platform::AlertView& alert) override;

private:
    struct Records {
        std::shared_ptr<Document> document;
        std::shared_ptr<Page> page;
    };
    Records resolveRecords() const;
    std::string exportName(const Records& records) const;
    // Writes the document, else the page, as a PDF.
    static bool writePDF(const Records& records, const std::string& path, const std::string& password);
    // The pages the menu sends: the page alone, else the document's pages in page order.
    std::vector<std::shared_ptr<Page>> pagesToSend(const Records& records) const;
    // Runs then once every page the menu sends is processed: behind the progress alert given, else, while
    // a page is not ready, behind a "Please wait" of its own. A page that will not be processed ends the
    // export instead, with an alert that names it.
    void whenPagesProcessed(std::shared_ptr<platform::AlertView> progress,
                            std::function<void(SendMenu&)> then);
    void sendJpegEmail();
    void presentOpenInMenu(const std::string& extension);
    void printPDF(const std::string& path, const std::shared_ptr<platform::AlertView>& progress,
                  std::shared_ptr<ExportFolder> folder);
    bool mailIsSetUp();
    // Says so when no printer is set up, so that the print rows are not silent.
    bool printerIsSetUp();
    void buildButtons();
    void updateBackground();
    void openIn(const std::string& extension);
    void uploadTo(std::int32_t uploadType);
    void closeInteractionController();
    std::shared_ptr<SendMenu> self();
    static std::shared_ptr<platform::AlertView> showProgressAlert(const std::string& title);
    static void showAlert(const std::string& title, const std::string& message);
    static bool isTablet();

    std::optional<std::string> m_documentUUID;
    std::optional<std::string> m_pageUUID;
    std::optional<std::string> m_ocrText;
    std::shared_ptr<platform::BarButtonItem> m_parentButton;
    std::vector<std::shared_ptr<SendMenuButton>> m_buttons;
    std::shared_ptr<platform::DocumentInteractionController> m_interactionController;
    std::shared_ptr<ExportFolder> m_openInFolder;
    std::shared_ptr<platform::AlertView> m_passwordAlert;
};

}  // namespace folivan

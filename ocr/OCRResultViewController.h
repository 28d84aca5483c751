#pragma once
// Shows the recognised text of a document or page in a scrolling text view, with "Close" and the action
// button that opens the export menu with the text, the document's UUID and the button. Presented modally
// inside a navigation controller; turns with the device. Main thread only; owned by whoever presents it.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace folivan {

class OCRResultViewController : public platform::ViewController {
public:
    // The export menu for a text: made by the export subsystem, whose library sits above this one's
    // callers but not below it; app/ gives it at start-up. Without one the button opens nothing.
    using ExportMenuMaker = std::function<std::shared_ptr<platform::ViewController>(
        const std::string& ocrText, const std::string& documentUUID,
        const std::shared_ptr<platform::BarButtonItem>& parentButton)>;
    static void setExportMenuMaker(ExportMenuMaker maker);

    const std::string& ocrText() const { return m_ocrText; }
    void setOcrText(std::string text) { m_ocrText = std::move(text); }
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }
    const std::shared_ptr<platform::TextView>& textView() const { return m_textView; }
    void setTextView(std::shared_ptr<platform::TextView> view) { m_textView = std::move(view); }
    const std::shared_ptr<platform::BarButtonItem>& openInButton() const { return m_openInButton; }

    void actionDismissModal(platform::BarButtonItem& button);
    void openInTouched(platform::BarButtonItem& button);

    // The layout "OCRResultViewController": a view with the text view filling it.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

private:
    std::string m_ocrText;
    std::string m_documentUUID;
    std::shared_ptr<platform::TextView> m_textView;
    std::shared_ptr<platform::BarButtonItem> m_openInButton;
};

}  // namespace folivan

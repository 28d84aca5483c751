#pragma once
// The list from which the user picks a document's recognition language: the catalogue's languages whose
// file is on the device under "Installed", the others under "Downloadable" (only with a language server
// configured), each by display name, the current one ticked; a downloaded file that tesseract cannot load
// is listed apart, and a tap offers to remove it. A tap hands the code to the delegate and closes the list.
// The settings form's layout (a grouped table filling the screen), 320 x 243 points in a popover, rebuilt
// each time it is about to show. Main thread only; owned by whoever shows it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ocr/OCRLanguageViewDelegateProtocol.h"
#include "platform/ui/AlertView.h"
#include "ui/forms/TableController.h"

namespace folivan {

class TableRow;

class OCRLanguageViewController : public TableController, public platform::AlertViewDelegate {
public:
    OCRLanguageViewController();

    void setDelegate(std::weak_ptr<OCRLanguageViewDelegateProtocol> delegate) {
        m_delegate = std::move(delegate);
    }
    // The display name to tick; "Multiple" or nothing ticks no row.
    void setCurrentLanguage(std::optional<std::string> name) { m_currentLanguage = std::move(name); }
    // The codes in row order: a row's tag is its index here.
    const std::vector<std::string>& langList() const { return m_langList; }

    void buildTableContents() override;
    void presetClicked(TableRow& row);
    void removeClicked(TableRow& row);
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int index) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

private:
    std::weak_ptr<OCRLanguageViewDelegateProtocol> m_delegate;
    std::optional<std::string> m_currentLanguage;
    std::vector<std::string> m_langList;
    std::shared_ptr<platform::AlertView> m_alert;
    std::string m_removing;
};

}  // namespace folivan

#pragma once
// What the destination pickers share: the grouped table on the background picture, dark rows with a white
// disclosure arrow, the spinner and label while a level loads, the toolbar button "Use folder for target",
// and the choice that makes the level the destination of a document (documentUUID) or of a category
// (presetUUID), then returns to the root screen. Main thread only; owned by its navigation controller.

#include <memory>
#include <string>
#include <vector>

#include "export/ServiceMakers.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewController.h"
#include "ui/forms/ModTableCell.h"

namespace folivan {

class FolderPickerView : public platform::TableViewController {
public:
    FolderPickerView() : platform::TableViewController(platform::TableView::Style::Grouped) {}

    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }
    const std::string& presetUUID() const { return m_presetUUID; }
    void setPresetUUID(std::string uuid) { m_presetUUID = std::move(uuid); }
    // Sets the one mode value that the opener's request names.
    void setMode(const PickerRequest& request);

    void viewDidLoad() override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    platform::ActivityIndicatorView* loadingSpinner() const { return m_loadingSpinner.get(); }
    platform::Label* loadingLabel() const { return m_loadingLabel.get(); }
    platform::BarButtonItem* selectUploadFolderButton() const { return m_selectUploadFolderButton.get(); }

protected:
    // The picker's text while its list loads.
    virtual std::string loadingText() const = 0;
    // The toolbar button's action.
    virtual void actionSetFolderForPreset() = 0;

    // A listing starts: the spinner turns, the label shows loadingText() and the button waits.
    void showLoading();
    // The list is in: with rows the label goes; without, it says why (emptyText) and the button follows
    // canChoose. The spinner goes either way.
    void showListed(bool hasRows, const std::string& emptyText, bool canChoose);
    // A dark row with the white disclosure arrow.
    std::shared_ptr<ModTableCell> folderCell(platform::TableView& table, const std::string& reuseIdentifier,
                                             const std::string& text);
    // Writes the destination in the picker's mode and returns to the root screen. A picker opened with
    // neither mode value, or for a document that no longer resolves, writes nothing.
    void chooseDestination(std::vector<std::string> paths, int uploadType,
                           const std::string& documentModeName, const std::string& categoryModeName);

private:
    void updateBackground();

    std::string m_documentUUID;
    std::string m_presetUUID;
    std::shared_ptr<platform::ActivityIndicatorView> m_loadingSpinner;
    std::shared_ptr<platform::Label> m_loadingLabel;
    std::shared_ptr<platform::BarButtonItem> m_selectUploadFolderButton;
};

}  // namespace folivan

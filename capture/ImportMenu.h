#pragma once
// The import menu: a row for the photo library ("Camera Roll") and one per network scanner, with the
// scanners' header and a footer that lists the supported devices or says that none was found. The
// photo row opens the photo chooser (a popover on a tablet, modal on a phone); a scanner row opens that
// scanner's screen. Main thread; lives while it is presented.

#include <memory>
#include <string>
#include <vector>

#include "capture/ImportMenuButton.h"
#include "capture/ImportScanner.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableViewController.h"

namespace folivan {

class ImportMenu : public platform::TableViewController {
public:
    using Devices = std::vector<std::shared_ptr<ImportScanner>>;
    // Where the photo popover points from, in the menu's view.
    static platform::Rect popoverAnchor() { return { 240, 20, 50, 50 }; }

    explicit ImportMenu(platform::TableView::Style style = platform::TableView::Style::Grouped);

    void setScanDevices(Devices devices);
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }
    const std::vector<std::shared_ptr<ImportMenuButton>>& buttons() const { return m_buttons; }
    const std::shared_ptr<platform::PopoverController>& popover() const { return m_popover; }

    void reload(const Devices& devices);
    void reload() { reload(m_scanDevices); }

    void cameraRollButton(const std::shared_ptr<ImportScanner>&);
    void scanDeviceButton(const std::shared_ptr<ImportScanner>& device);
    void actionDismissModal();

    int getRealSection(int buttonSection) const;
    int getRealIndex(const platform::IndexPath& path) const;

    void viewDidLoad() override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    int numberOfSections(platform::TableView&) override { return 2; }
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;
    double heightForHeader(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView&, int section) override;
    double heightForFooter(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForFooter(platform::TableView&, int section) override;

    // The footer's text of a table section; empty for none.
    std::string footerText(int section) const;

private:
    void updateBackground();

    std::vector<std::shared_ptr<ImportMenuButton>> m_buttons;
    std::shared_ptr<platform::PopoverController> m_popover;
    Devices m_scanDevices;
    std::string m_documentUUID;
};

}  // namespace folivan

/*
 * Shows a one-row form that warns about resynchronizing iCloud and asks again before acting. A tap
 * on the row raises a No/Yes alert; Yes stores the request in Settings, calls the function the
 * creator handed in and puts up a notice asking for a restart. The resynchronization itself does
 * not run here. Both alerts share one field, so showing the notice lets go of the question.
 */
#include "library/ResyncCloudWarningViewController.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/TableView.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/TableHeader.h"
#include "ui/forms/TableSection.h"

namespace folivan {

ResyncCloudWarningViewController::ResyncCloudWarningViewController(std::function<void()> exitOnBackgrounding)
    : m_exitOnBackgrounding(std::move(exitOnBackgrounding)) {
    setTitle(platform::localized("Resynchronize iCloud"));
}

void ResyncCloudWarningViewController::buildTableContents() {
    auto row = NavigationCell::cellWithImage(std::nullopt, platform::localized("Resynchronize iCloud"), 0);
    row->whenChangedCallTarget(std::static_pointer_cast<ResyncCloudWarningViewController>(shared_from_this()),
                               &ResyncCloudWarningViewController::actionResyncTapped);
    auto section = TableSection::sectionWithRows({ row });
    section->setHeader(TableHeader::headerWithTitle(platform::localized(
        "By pressing the button below you will initiate iCloud resynchronization. The application will need "
        "to be restarted.\n\nYou may lose some of your unsynchronized iCloud documents.\n\nProceed at your "
        "own "
        "risk!\n\n")));
    setTableSections({ section });
}

void ResyncCloudWarningViewController::viewWillAppear(bool animated) {
    TableController::viewWillAppear(animated);
    // The sections have to exist before setPaths() goes over them and before the table reloads
    // from them.
    buildTableContents();
    // The new row learns where it stands, so that a tap on it can take its highlight off again.
    setPaths();
    if (table()) table()->reloadData();
}

void ResyncCloudWarningViewController::actionResyncTapped() {
    KES_LOG("Displaying iCloud resynchronization warning");
    m_alert = std::make_shared<platform::AlertView>(
        "Folivan", platform::localized("Are you absolutely sure you wish to do this?"),
        std::static_pointer_cast<ResyncCloudWarningViewController>(shared_from_this()),
        platform::localized("No"), std::vector<std::string>{ platform::localized("Yes") });
    m_alert->show();
}

void ResyncCloudWarningViewController::alertViewDidDismissWithButtonIndex(platform::AlertView&, int index) {
    // Yes is index 1, after No; a No leaves the settings untouched.
    if (index != 1) return;
    // Stored first, so the request is already set when the exit function runs.
    Settings::setShouldResyncCloud(true);
    KES_LOG("Destroy! Destroy!");
    if (m_exitOnBackgrounding) m_exitOnBackgrounding();
    // With no button titles and no delegate, this notice sends no answer back here.
    m_alert = std::make_shared<platform::AlertView>(
        "Folivan", platform::localized("Please restart the application."),
        std::weak_ptr<platform::AlertViewDelegate>{}, std::nullopt, std::vector<std::string>{});
    m_alert->show();
}

}  // namespace folivan

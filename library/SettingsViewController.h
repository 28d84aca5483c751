#pragma once
// The "Settings" screen: where new documents are kept, each category's automatic upload destination,
// signing in and out of the upload services, whether PDF files carry the recognised text, and support.
// Every row writes its setting at once. Main thread; presented in its own navigation controller, which
// owns it.

#include <memory>
#include <string>

#include "library/SettingsNeighbours.h"
#include "platform/ui/AlertView.h"
#include "ui/forms/TableController.h"

namespace folivan {

class TableRow;

class SettingsViewController : public TableController {
public:
    static constexpr const char* dropboxLinkedNotification = "DropboxLinked";
    static constexpr int contactTag = 43;
    static constexpr int resyncTag = 100;

    explicit SettingsViewController(SettingsNeighbours neighbours = {});
    ~SettingsViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void buildTableContents() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    void actionCloudSwitchTapped(TableRow& row);
    void actionSelectUploadTarget(TableRow& row);
    void actionLoginToEvernote(TableRow& row);
    void actionLinkToDropbox(TableRow& row);
    void actionLoginToGoogleDrive(TableRow& row);
    void actionOpenWebDAVConfiguration(TableRow& row);
    void actionIncludeOCRToPDFs(TableRow& row);
    void actionOpenSupport(TableRow& row);
    void actionShowResyncCloud(TableRow& row);
    void actionDismissModal();
    void dropboxLinked();

    const std::shared_ptr<void>& driveService() const { return m_driveService; }
    void setDriveService(std::shared_ptr<void> service) { m_driveService = std::move(service); }
    const std::shared_ptr<platform::AlertView>& cloudAlert() const { return m_cloudAlert; }
    // The alert of the last sign-in that failed, titled "<service> sign-in failed" with the reason.
    const std::shared_ptr<platform::AlertView>& failureAlert() const { return m_failureAlert; }
    void showSignInFailure(const std::string& service, const std::string& error);

private:
    void rebuild();
    bool anyServiceSignedIn() const;

    SettingsNeighbours m_neighbours;
    std::shared_ptr<void> m_driveService;
    std::shared_ptr<platform::AlertView> m_cloudAlert;
    std::shared_ptr<platform::AlertView> m_failureAlert;
};

}  // namespace folivan

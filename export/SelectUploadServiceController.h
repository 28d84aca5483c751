#pragma once
// Chooses the automatic upload destination of one category: "None", or one of the signed-in services,
// whose picker (in category mode) stores the chosen place on the category. The rows follow the services
// signed in whenever the screen is about to appear. Main thread only.

#include <memory>
#include <string>

#include "ui/forms/TableController.h"

namespace folivan {

class SelectUploadServiceController : public TableController {
public:
    const std::string& presetUUID() const { return m_presetUUID; }
    void setPresetUUID(std::string uuid) { m_presetUUID = std::move(uuid); }
    // The settings screen's Google Drive service, handed on to the Drive picker; opaque here.
    const std::shared_ptr<void>& driveService() const { return m_driveService; }
    void setDriveService(std::shared_ptr<void> service) { m_driveService = std::move(service); }

    void buildTableContents() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    void actionNoTarget();
    void actionOpenDropboxFolders();
    void actionOpenEvernoteNotebooks();
    void actionUploadToGoogleDrive();
    void actionUploadToWebDAV();

private:
    void openPicker(std::int32_t uploadType);
    void rebuild();

    std::string m_presetUUID;
    std::shared_ptr<void> m_driveService;
};

}  // namespace folivan

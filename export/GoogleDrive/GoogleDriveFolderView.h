#pragma once
// The Google Drive folder picker: one level of folders of the user's Drive, listed each time the level is
// about to appear (every folder of the Drive is asked for, those directly in the level's folder kept);
// each row opens the next level; "Use folder for target" makes the level the destination (the folder's
// identifier or "root", and the path of titles). Turns to every orientation. Main thread only; owned by
// its navigation controller.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/webdav/FolderPickerView.h"
#include "platform/services/DriveService.h"

namespace folivan {

class GoogleDriveFolderView : public FolderPickerView {
public:
    static std::shared_ptr<GoogleDriveFolderView> init() { return std::make_shared<GoogleDriveFolderView>(); }
    ~GoogleDriveFolderView() override;
    // Makes the export menu and the destination chooser open this picker for Google Drive: in document
    // mode only with an authorisation in the keychain, in category mode with the settings screen's service.
    static void installMaker();

    const std::shared_ptr<platform::DriveService>& driveService() const { return m_driveService; }
    void setDriveService(std::shared_ptr<platform::DriveService> service) {
        m_driveService = std::move(service);
    }
    const std::optional<std::string>& parentId() const { return m_parentId; }
    void setParentId(std::optional<std::string> id) { m_parentId = std::move(id); }
    const std::string& path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }
    const std::vector<platform::DriveFile>& files() const { return m_files; }

    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

    void actionSetFolderForPreset() override;

protected:
    std::string loadingText() const override;

private:
    void listed(const platform::DriveFileList& list, const std::string& error);

    std::shared_ptr<platform::DriveService> m_driveService;
    std::optional<std::string> m_parentId;
    std::string m_path{ "/" };
    std::vector<platform::DriveFile> m_files;
    std::shared_ptr<platform::DriveTicket> m_fileListTicket;
};

}  // namespace folivan

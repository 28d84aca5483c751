#pragma once
// The Dropbox folder picker: one level of folders of the linked account, listed once when the level
// loads (coming back to it shows the same list), each row opening the next level; the add button opens
// the new-folder form, "Use folder for target" makes the level the destination (its Dropbox path). Turns
// to every orientation. Main thread only; owned by its navigation controller.

#include <memory>
#include <string>
#include <vector>

#include "export/webdav/FolderPickerView.h"
#include "platform/services/DropboxRestClient.h"

namespace folivan {

class DropboxFileSystemViewController : public FolderPickerView, public platform::DropboxRestClientDelegate {
public:
    static std::shared_ptr<DropboxFileSystemViewController> init() {
        return std::make_shared<DropboxFileSystemViewController>();
    }
    // Makes the export menu and the destination chooser open this picker for Dropbox.
    static void installMaker();

    const std::string& currentPath() const { return m_currentPath; }
    void setCurrentPath(std::string path) { m_currentPath = std::move(path); }
    const std::vector<std::string>& files() const { return m_files; }
    platform::Label* noSubfoldersLabel() const { return m_noSubfoldersLabel.get(); }
    platform::BarButtonItem* addFolderButton() const { return m_addFolderButton.get(); }
    // This level's own client, made on first use with the level as its delegate.
    platform::DropboxRestClient& client();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

    void actionSetFolderForPreset() override;
    void actionCreateNewFolder();

    void loadedMetadata(platform::DropboxRestClient&, const platform::DropboxMetadata& metadata) override;
    void loadMetadataFailedWithError(platform::DropboxRestClient&, const std::string& error) override;
    void createdFolder(platform::DropboxRestClient&, const platform::DropboxMetadata& folder) override;
    void createFolderFailedWithError(platform::DropboxRestClient&, const std::string& error) override;

protected:
    std::string loadingText() const override;

private:
    std::string m_currentPath{ "/" };
    std::vector<std::string> m_files;
    std::shared_ptr<platform::Label> m_noSubfoldersLabel;
    std::shared_ptr<platform::BarButtonItem> m_addFolderButton;
    std::shared_ptr<platform::DropboxRestClient> m_client;
};

}  // namespace folivan

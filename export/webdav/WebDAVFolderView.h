#pragma once
// The WebDAV folder picker: one level of folders below the stored account, listed on a worker each time
// the level is about to appear (the spinner turns meanwhile; a failed listing shows its reason), each row
// opening the next level; "Use folder
// for target" makes the level the destination ("/" and the folder path below the account). Stays in
// portrait. Main thread only; owned by its navigation controller.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/webdav/FolderPickerView.h"
#include "export/webdav/WebDAVProfile.h"
#include "export/webdav/WebDAVSession.h"

namespace folivan {

class WebDAVFolderView : public FolderPickerView {
public:
    static std::shared_ptr<WebDAVFolderView> init() { return std::make_shared<WebDAVFolderView>(); }

    // Whether the device has a network, asked when a level lists no folders. The upload queue answers
    // it once it is wired in; until then the device counts as online.
    static void setOnlineCheck(std::function<bool()> check);

    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

    const std::optional<std::string>& pathComponent() const { return m_pathComponent; }
    void setPathComponent(std::optional<std::string> name) { m_pathComponent = std::move(name); }
    const std::string& fullPath() const { return m_fullPath; }
    void setFullPath(std::string path) { m_fullPath = std::move(path); }
    const std::shared_ptr<WebDAVProfile>& profile() const { return m_profile; }
    const std::vector<std::string>& folders() const { return m_folders; }

    void actionSetFolderForPreset() override;

protected:
    std::string loadingText() const override;

private:
    void showListing(const WebDAVSession::Listing& listing);

    std::optional<std::string> m_pathComponent;
    std::string m_fullPath;
    bool m_fullPathFixed{ false };
    std::shared_ptr<WebDAVProfile> m_profile;
    std::vector<std::string> m_folders;
    unsigned m_listings{ 0 };
};

}  // namespace folivan

#include "export/webdav/WebDAVFolderView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/ui/NavigationController.h"
#include "storage/UploadTarget.h"

namespace folivan {
namespace {

std::function<bool()>& onlineCheck() {
    static std::function<bool()> check = [] { return true; };
    return check;
}

}  // namespace

void WebDAVFolderView::setOnlineCheck(std::function<bool()> check) { onlineCheck() = std::move(check); }

std::string WebDAVFolderView::loadingText() const { return platform::localized("Loading WebDAV folders..."); }

bool WebDAVFolderView::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
    return orientation == platform::InterfaceOrientation::Portrait;
}

void WebDAVFolderView::viewWillAppear(bool animated) {
    FolderPickerView::viewWillAppear(animated);
    auto stored = WebDAVProfile::storedProfile();
    if (m_pathComponent && !m_fullPathFixed) {
        m_fullPath = WebDAVSession::appendPathComponent(m_fullPath, *m_pathComponent);
        m_fullPathFixed = true;
    }
    m_profile = stored;
    if (stored && m_pathComponent) {
        m_profile = WebDAVProfile::init();
        m_profile->setUrl(stored->url());
        m_profile->setLogin(stored->login());
        m_profile->setPassword(stored->password());
        m_profile->setUiName(stored->uiName());
        m_profile->setPath(m_fullPath);
    }
    // Without a stored account there is nothing to list: the level shows as for an unreachable server.
    m_session = m_profile ? WebDAVSession::initWithProfile(m_profile) : nullptr;
    m_folders.clear();
    if (m_session) {
        for (const auto& target : m_session->targets()) {
            platform::Console::write(platform::format("target name: %@", target->name));
            m_folders.push_back(target->name);
        }
    }
    m_session.reset();
    tableView()->reloadData();
    if (!m_folders.empty()) {
        showListed(true, {}, true);
    } else if (onlineCheck()()) {
        showListed(false, platform::format(platform::localized("There's no subfolders for %@"), title()),
                   true);
    } else {
        showListed(false, platform::localized("Internet connection not available"), false);
    }
}

int WebDAVFolderView::numberOfRows(platform::TableView&, int) { return int(m_folders.size()); }

std::shared_ptr<platform::TableViewCell> WebDAVFolderView::cellForRow(platform::TableView& table,
                                                                      const platform::IndexPath& path) {
    return folderCell(table, "WebDavFolderViewCell", m_folders.at(size_t(path.row)));
}

void WebDAVFolderView::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
    const std::string& name = m_folders.at(size_t(path.row));
    auto next = init();
    next->setPathComponent(name);
    next->setDocumentUUID(documentUUID());
    next->setPresetUUID(presetUUID());
    next->setFullPath(m_fullPath);
    next->setTitle(name);
    if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}

void WebDAVFolderView::actionSetFolderForPreset() {
    chooseDestination({ platform::format("/%@", m_fullPath) }, UploadTypeWebDAV, "Manual Webdav", "Webdav");
}

}  // namespace folivan

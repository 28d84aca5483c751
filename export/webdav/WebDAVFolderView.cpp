#include "export/webdav/WebDAVFolderView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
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
    showLoading();
    // The server may be slow or silent: the listing runs on a worker so the screen stays responsive,
    // and only the newest listing of this level is shown.
    const unsigned listing = ++m_listings;
    std::weak_ptr<WebDAVFolderView> weakSelf = std::static_pointer_cast<WebDAVFolderView>(shared_from_this());
    // The server's time is real time: a virtual clock may not jump past the request.
    auto hold = std::make_shared<platform::RunLoop::IoHold>();
    platform::DispatchQueue::global().async([weakSelf, listing, profile = m_profile, hold]() mutable {
        // Without a stored account there is nothing to list: the level shows as for an empty folder.
        WebDAVSession::Listing result;
        result.isFolder = true;
        if (auto session = profile ? WebDAVSession::initWithProfile(profile) : nullptr) {
            result = session->listTargets();
        } else if (profile) {
            result.error = platform::localized("The address has no server name");
        }
        platform::DispatchQueue::main().async([weakSelf, listing, result = std::move(result)] {
            auto self = weakSelf.lock();
            if (self && self->m_listings == listing) self->showListing(result);
        });
        hold.reset();
    });
}

void WebDAVFolderView::showListing(const WebDAVSession::Listing& listing) {
    m_folders.clear();
    // A listing cut short shows no rows: a partial list would pass for the whole folder.
    if (listing.error.empty()) {
        for (const auto& target : listing.folders) {
            platform::Console::write(platform::format("target name: %@", target->name));
            m_folders.push_back(target->name);
        }
    }
    tableView()->reloadData();
    if (!listing.error.empty()) {
        // A listing that failed is not an empty folder: the user learns why, and a level that is known
        // to be a folder can still be chosen.
        showListed(false, platform::format(platform::localized("WebDAV: %@"), listing.error),
                   listing.isFolder);
    } else if (!m_folders.empty()) {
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

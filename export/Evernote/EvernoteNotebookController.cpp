/*
 * Fetches the account's notebook names off the main thread and turns a tapped name into an upload
 * destination. viewDidLoad starts refreshNotebookList, whose thread calls sortedNotebookNames and
 * posts the result to the main queue. There m_notebooks is filled before the table reloads, and
 * the row and header methods read nothing else. Since that field is touched on the main thread
 * only, it needs no lock; while it is empty the table has no rows and no header.
 */
#include "export/Evernote/EvernoteNotebookController.h"

#include <algorithm>

#include "core/Log.h"
#include "export/Evernote/EvernoteUploader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/StringCompare.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/NavigationController.h"
#include "storage/UploadTarget.h"
#include "ui/forms/ModTableCell.h"
#include "ui/forms/TableHeader.h"

namespace folivan {

void EvernoteNotebookController::installMaker() {
    ServiceMakers::setPickerMaker(UploadTypeEvernote, [](const PickerRequest& request) {
        auto picker = init();
        picker->setMode(request);
        return std::static_pointer_cast<platform::ViewController>(picker);
    });
}

std::string EvernoteNotebookController::loadingText() const { return platform::localized("Please wait"); }

// The toolbar is emptied because a tap on a row is the whole choice; actionSetFolderForPreset does
// nothing here.
void EvernoteNotebookController::viewDidLoad() {
    FolderPickerView::viewDidLoad();
    setTitle("Evernote");
    setToolbarItems({}, false);
    refreshNotebookList();
}

std::vector<std::string> EvernoteNotebookController::sortedNotebookNames() {
    KES_LOG("Refreshing evernote notebook list");
    // A failed listing becomes an empty list, so it looks the same as an account without
    // notebooks: zero rows and no header.
    auto names = EvernoteUploader::init()->notebookList().value_or(std::vector<std::string>{});
    // The strict "< 0" matters: std::sort needs equal names to compare false in both directions.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::localizedStandardCompare(a, b) < 0;
    });
    return names;
}

void EvernoteNotebookController::refreshNotebookList() {
    // Only a weak link crosses to the fetch: a picker left before the service answers goes at once, on
    // the main thread, and its list arrives unseen.
    std::weak_ptr<EvernoteNotebookController> weak =
        std::static_pointer_cast<EvernoteNotebookController>(shared_from_this());
    platform::Thread::make([weak] {
        auto names = sortedNotebookNames();
        // The names are copied into the block because the thread's own variable may be gone before
        // the main queue runs it.
        platform::DispatchQueue::main().async([weak, names] {
            auto self = weak.lock();
            if (!self) return;
            self->m_notebooks = names;
            self->tableView()->reloadData();
            self->showListed(true, {}, false);
            KES_LOG("Evernote notebooks refreshed");
        });
    })->start();
}

// Zero until the list is in, which keeps cellForRow from being asked for a row while m_notebooks
// holds nothing.
int EvernoteNotebookController::numberOfRows(platform::TableView&, int) {
    return m_notebooks ? static_cast<int>(m_notebooks->size()) : 0;
}

std::shared_ptr<platform::TableViewCell> EvernoteNotebookController::cellForRow(
    platform::TableView& table, const platform::IndexPath& path) {
    static const std::string reuseIdentifier = "EvernoteNotebookCell";
    auto cell = std::dynamic_pointer_cast<ModTableCell>(table.dequeueReusableCell(reuseIdentifier));
    if (!cell)
        cell = std::make_shared<ModTableCell>(platform::TableViewCell::Style::Default, reuseIdentifier);
    // Set on each call, since a reused cell still carries the name of the row it showed before.
    cell->textLabel()->setText(m_notebooks->at(static_cast<size_t>(path.row)));
    return cell;
}

bool EvernoteNotebookController::hasHeader() const { return m_notebooks && !m_notebooks->empty(); }

std::shared_ptr<platform::View> EvernoteNotebookController::viewForHeader(platform::TableView& table, int) {
    if (!hasHeader()) return nullptr;
    return TableHeader::headerWithTitle(platform::localized("Select notebook"))->viewFor(table);
}

// Tests the same condition as viewForHeader, so height is reserved exactly when there is a header
// to fill it.
double EvernoteNotebookController::heightForHeader(platform::TableView&, int) {
    if (!hasHeader()) return 0;
    return TableHeader::headerWithTitle(platform::localized("Select notebook"))->height();
}

void EvernoteNotebookController::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
    if (!m_notebooks || path.row < 0 || static_cast<size_t>(path.row) >= m_notebooks->size()) return;
    // The destination carries the name, not an identifier, so a notebook renamed later no longer
    // matches it.
    std::string name = m_notebooks->at(static_cast<size_t>(path.row));
    platform::Console::write("Evernote " + name + " selected");
    chooseDestination({ name }, UploadTypeEvernote, "Manual Evernote", "Evernote");
}

}  // namespace folivan

#pragma once
// The Evernote notebook picker: the signed-in account's notebooks, fetched once at load on a background
// thread of its own (the uploader waits for the service there) and listed in the file browser's order;
// tapping one makes it the destination of a document or of a category, by name. Stays in portrait. Main
// thread only, except the fetch; owned by its navigation controller.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/webdav/FolderPickerView.h"

namespace folivan {

class EvernoteNotebookController : public FolderPickerView {
public:
    static std::shared_ptr<EvernoteNotebookController> init() {
        return std::make_shared<EvernoteNotebookController>();
    }
    // Makes the export menu and the destination chooser open this picker for Evernote.
    static void installMaker();

    // The names in display order; nothing until the list is in.
    const std::optional<std::vector<std::string>>& notebooks() const { return m_notebooks; }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override {
        return orientation == platform::InterfaceOrientation::Portrait;
    }

    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView& table, int section) override;
    double heightForHeader(platform::TableView& table, int section) override;

    // Starts a thread of its own that asks a new uploader for the names and sorts them, then hands them
    // to the main thread, which lists them and hides the loading display.
    void refreshNotebookList();
    // The account's notebook names in display order; none when they could not be listed. Waits: never on
    // the main thread.
    static std::vector<std::string> sortedNotebookNames();

    // Nothing to choose with: a row is the choice.
    void actionSetFolderForPreset() override {}

protected:
    std::string loadingText() const override;

private:
    bool hasHeader() const;

    std::optional<std::vector<std::string>> m_notebooks;
};

}  // namespace folivan

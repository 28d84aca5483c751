#pragma once
// Turns one earlier version's document folder into a ready local document, so that a failure or a crash at
// any point loses nothing and makes no second document: the records are saved in one commit before any
// file moves, a "migrating" marker in the folder names the document from just before that commit, no file
// moves before that commit is in the database file itself (a file restored or copied without its journal
// still holds it), and the folder goes only once every page's files are in place. A folder with a marker is
// resumed at the next launch. Main thread, with the local store ready.

#include <memory>
#include <string>

#include "app/LegacyPagesList.h"

namespace folivan {

class Document;

class LegacyFolderMigration {
public:
    explicit LegacyFolderMigration(std::string folder) : m_folder(std::move(folder)) {}

    void run();

    // The marker's name inside the folder.
    static constexpr const char* markerName = "migrating";

private:
    enum class Placement { Done, Retry, ImagesMissing };

    void resume(const std::string& documentUUID);
    void migrate();
    std::shared_ptr<Document> makeRecords(const LegacyPagesList& list);
    // Moves the pages' files to their new names; files already moved count as placed.
    Placement placeFiles(const LegacyPagesList& list, const Document& document);
    void finish(Placement placement, Document& document);
    // Whether every commit so far is in the database file itself; logs why not.
    bool commitsInStoreFile();
    void removeFolder();
    std::string markerPath() const { return m_folder + "/" + markerName; }

    std::string m_folder;
};

}  // namespace folivan

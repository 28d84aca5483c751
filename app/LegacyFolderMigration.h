#pragma once
// Turns earlier versions' document folders into ready local documents, many to a commit, so that a
// failure or a crash at any point loses nothing and makes no second document. For each batch of folders
// the list of folders in flight, naming the document each becomes, is put on disk (".migrating-folders" in
// the Documents folder); then the batch's records are saved in one commit, which is put in the database
// file itself (a file restored or copied without its journal still holds it); only then do the files move,
// and a folder goes once the moves of its batch are on disk. A later run finishes the folders of the list
// whose documents exist and starts the others again. Main thread, with the local store ready.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/LegacyPagesList.h"

namespace folivan {

class Document;

class LegacyFolderMigration {
public:
    // The folders are entries of the Documents folder, given by their full paths.
    explicit LegacyFolderMigration(std::vector<std::string> folders);

    // Finishes what an interrupted run left, then migrates the folders; announces the change once.
    void run();

    // Tests only: how many folders go into one commit (at least 1).
    static void setBatchSize(size_t folders);

    // The list of folders in flight, in the Documents folder.
    static constexpr const char* inFlightListName = ".migrating-folders";
    // The marker an earlier version put in a folder in flight, holding its document's UUID.
    static constexpr const char* markerName = "migrating";

private:
    enum class Placement { Done, Retry, ImagesMissing };
    struct Migrating {
        std::string folder;
        std::shared_ptr<Document> document;
    };

    // Folders in flight whose documents exist are finished; the others are as they were before and are
    // dropped from the list. False when the store could not be read or the records are not yet in its file.
    bool resume();
    // False when the batch could not be saved: nothing more is tried in this run.
    bool migrateBatch(const std::vector<std::string>& folders);
    std::shared_ptr<Document> makeRecords(const LegacyPagesList& list);
    // Moves the pages' files to their new names; files already moved count as placed.
    Placement placeFiles(const std::string& folder, const LegacyPagesList& list, const Document& document);
    // Places the folders' files, puts the moves on disk, then lets go of each folder that is done with.
    void complete(const std::vector<Migrating>& folders);
    // Puts the list of folders in flight on disk (removes it when there are none).
    bool writeInFlight();
    // Whether every commit so far is in the database file itself; logs why not.
    bool commitsInStoreFile();
    static void removeFolder(const std::string& folder);
    static std::string nameOf(const std::string& folder);

    std::vector<std::string> m_folders;
    std::string m_documents;
    // Folder name to the UUID of the document it becomes.
    std::map<std::string, std::string> m_inFlight;
    bool m_changed{ false };
};

}  // namespace folivan

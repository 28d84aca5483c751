#pragma once
// The document class: a file's contents held in memory, opened and saved on a file-access thread (a pool
// thread of the global queue, so each open reports on a thread of its own), read again when the presented
// file is changed by someone else, and told when it moves (a deletion elsewhere shows as a move to a name
// beginning "purg-"). Subclasses supply the read and contents steps. Shared by std::shared_ptr; the steps and
// completions run on the file-access thread, never on the caller's.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Value.h"

namespace platform {

class FileDocument : public std::enable_shared_from_this<FileDocument> {
public:
    enum class SaveOperation { ForCreating = 0, ForOverwriting = 1 };
    // documentState(): 0 while open; the lowest bit is set while closed.
    static constexpr int StateNormal = 0;
    static constexpr int StateClosed = 1;
    using Completion = std::function<void(bool success)>;

    explicit FileDocument(std::string path);
    virtual ~FileDocument();
    FileDocument(const FileDocument&) = delete;
    FileDocument& operator=(const FileDocument&) = delete;

    std::string fileURL() const;
    int documentState() const;

    // Reads the file through readFromURL; the document is open when that succeeds.
    void openWithCompletionHandler(Completion completion);
    // Writes contentsForType's bytes atomically to path; a refusal of the contents step fails the save.
    // The other open documents presenting path read it again, as they do for a change made elsewhere.
    void saveToURL(const std::string& path, SaveOperation operation, Completion completion);
    // Why the last save failed, in the system's words ("No space left on device"); empty after a success.
    std::string saveError() const;
    // Saves a marked change first, then closes.
    void closeWithCompletionHandler(Completion completion);
    // 0 marks a change done.
    void updateChangeCount(int change);

    // Tells every open document presenting from that its file is now at to.
    static void presentedItemMoved(const std::string& from, const std::string& to);
    // Every open document presenting path whose file is no longer the one it last read or wrote runs its
    // read step again, on a file-access thread.
    static void presentedItemChanged(const std::string& path);

protected:
    // Answers whether the file's contents were taken; error receives the reason otherwise.
    virtual bool readFromURL(const std::string& path, std::string& error) = 0;
    // The bytes to write, or nothing to refuse the save.
    virtual std::optional<Data> contentsForType(std::string& error) = 0;
    // Called after the document follows its file to path.
    virtual void presentedItemDidMoveToURL(const std::string& path);

private:
    bool saveNow(const std::string& path);
    void followMove(const std::string& to);
    // Records the file's present version as the one this document holds; false when it held it already.
    bool takeVersion(const std::optional<FileVersion>& version);

    mutable std::mutex m_mutex;
    std::string m_path;
    int m_state{ StateClosed };
    bool m_hasUnsavedChanges{ false };
    std::optional<FileVersion> m_version;
    std::string m_saveError;
};

}  // namespace platform

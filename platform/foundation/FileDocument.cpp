/*
 * Runs opening, saving and closing on the global queue and keeps a process-wide list of weak
 * references to documents that were opened. A save, or a change reported from elsewhere, looks up
 * the open documents at that path and makes them read the file again unless the version they
 * recorded is already the present one. A document's own mutex guards its changing fields and is
 * never held across a subclass step or a completion. Where both locks are needed, the list's mutex
 * is taken first.
 */
#include "platform/foundation/FileDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"

namespace platform {
namespace {

// Guards presenters(). It is never freed, so a pool thread still running while the process exits
// does not meet a destroyed mutex.
std::mutex& presentersMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<std::weak_ptr<FileDocument>>& presenters() {
    static auto* list = new std::vector<std::weak_ptr<FileDocument>>;
    return *list;
}

void addPresenter(const std::shared_ptr<FileDocument>& document) {
    std::lock_guard guard(presentersMutex());
    // Entries of destroyed documents are dropped here; nothing else shrinks the list.
    std::erase_if(presenters(), [](const auto& weak) { return weak.expired(); });
    presenters().push_back(document);
}

// Hands out strong references, so the caller can work on the documents after the list is unlocked
// and they cannot be destroyed meanwhile.
std::vector<std::shared_ptr<FileDocument>> openPresenters(const std::string& path) {
    std::vector<std::shared_ptr<FileDocument>> found;
    std::lock_guard guard(presentersMutex());
    for (const auto& weak : presenters()) {
        auto document = weak.lock();
        if (document && document->documentState() == FileDocument::StateNormal && document->fileURL() == path)
            found.push_back(document);
    }
    return found;
}

}  // namespace

FileDocument::FileDocument(std::string path) : m_path(std::move(path)) {}

FileDocument::~FileDocument() = default;

std::string FileDocument::fileURL() const {
    std::lock_guard guard(m_mutex);
    return m_path;
}

std::string FileDocument::saveError() const {
    std::lock_guard guard(m_mutex);
    return m_saveError;
}

int FileDocument::documentState() const {
    std::lock_guard guard(m_mutex);
    return m_state;
}

void FileDocument::openWithCompletionHandler(Completion completion) {
    DispatchQueue::global().async([self = shared_from_this(), completion = std::move(completion)] {
        std::string error;
        // Taken before the read, so a change made during it still counts as one.
        self->takeVersion(fileVersion(self->fileURL()));
        bool ok = self->readFromURL(self->fileURL(), error);
        if (ok) {
            {
                std::lock_guard guard(self->m_mutex);
                self->m_state = StateNormal;
            }
            // Called after m_mutex is released, since openPresenters takes the two locks in the
            // opposite order.
            addPresenter(self);
        }
        if (completion) completion(ok);
    });
}

// Runs on the calling thread. The document takes the new version before the others are notified,
// so it is not told to read back what it has just written itself.
bool FileDocument::saveNow(const std::string& path) {
    std::string error;
    auto bytes = contentsForType(error);
    // Cleared so that a failure which sets no errno, such as an empty path, is reported as EIO and
    // not as some earlier error.
    errno = 0;
    const bool written = bytes && writeFileAtomically(path, *bytes);
    if (bytes && !written) error = std::strerror(errno ? errno : EIO);
    if (!bytes && error.empty()) error = "no contents";
    {
        std::lock_guard guard(m_mutex);
        m_saveError = written ? std::string() : error;
    }
    if (!written) return false;
    // The document's own write is no change made elsewhere.
    if (path == fileURL()) takeVersion(fileVersion(path));
    {
        std::lock_guard guard(m_mutex);
        m_hasUnsavedChanges = false;
    }
    // To the other open documents of the file this write is a change made elsewhere: they read it again.
    presentedItemChanged(path);
    return true;
}

void FileDocument::saveToURL(const std::string& path, SaveOperation, Completion completion) {
    DispatchQueue::global().async([self = shared_from_this(), path, completion = std::move(completion)] {
        bool ok = self->saveNow(path);
        if (completion) completion(ok);
    });
}

void FileDocument::closeWithCompletionHandler(Completion completion) {
    DispatchQueue::global().async([self = shared_from_this(), completion = std::move(completion)] {
        bool dirty;
        {
            std::lock_guard guard(self->m_mutex);
            // A document that is not open has nothing to save and closes with success.
            dirty = self->m_hasUnsavedChanges && self->m_state == StateNormal;
        }
        // A failed save still closes the document; the completion then gets false and saveError()
        // holds the reason.
        bool ok = !dirty || self->saveNow(self->fileURL());
        {
            std::lock_guard guard(self->m_mutex);
            self->m_state = StateClosed;
        }
        if (completion) completion(ok);
    });
}

void FileDocument::updateChangeCount(int change) {
    if (change != 0) return;
    std::lock_guard guard(m_mutex);
    m_hasUnsavedChanges = true;
}

void FileDocument::presentedItemDidMoveToURL(const std::string&) {}

void FileDocument::followMove(const std::string& to) {
    {
        std::lock_guard guard(m_mutex);
        m_path = to;
    }
    // Called with the lock released: the mutex is not recursive, and an override may call
    // fileURL().
    presentedItemDidMoveToURL(to);
}

bool FileDocument::takeVersion(const std::optional<FileVersion>& version) {
    std::lock_guard guard(m_mutex);
    // Comparing and storing under one lock lets only one of two simultaneous notices of the same
    // version through.
    if (m_version == version) return false;
    m_version = version;
    return true;
}

void FileDocument::presentedItemChanged(const std::string& path) {
    auto version = fileVersion(path);
    if (!version) return;
    for (const auto& document : openPresenters(path)) {
        // A document opened twice is listed twice; its second entry finds the version already
        // taken and is skipped.
        if (!document->takeVersion(version)) continue;
        DispatchQueue::global().async([document] {
            std::string error;
            document->readFromURL(document->fileURL(), error);
        });
    }
}

void FileDocument::presentedItemMoved(const std::string& from, const std::string& to) {
    for (const auto& document : openPresenters(from)) document->followMove(to);
}

}  // namespace platform

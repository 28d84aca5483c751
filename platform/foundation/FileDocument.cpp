#include "platform/foundation/FileDocument.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"

namespace platform {
namespace {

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
    std::erase_if(presenters(), [](const auto& weak) { return weak.expired(); });
    presenters().push_back(document);
}

}  // namespace

FileDocument::FileDocument(std::string path) : m_path(std::move(path)) {}

FileDocument::~FileDocument() = default;

std::string FileDocument::fileURL() const {
    std::lock_guard guard(m_mutex);
    return m_path;
}

int FileDocument::documentState() const {
    std::lock_guard guard(m_mutex);
    return m_state;
}

void FileDocument::openWithCompletionHandler(Completion completion) {
    DispatchQueue::global().async([self = shared_from_this(), completion = std::move(completion)] {
        std::string error;
        bool ok = self->readFromURL(self->fileURL(), error);
        if (ok) {
            {
                std::lock_guard guard(self->m_mutex);
                self->m_state = StateNormal;
            }
            addPresenter(self);
        }
        if (completion) completion(ok);
    });
}

bool FileDocument::saveNow(const std::string& path) {
    std::string error;
    auto bytes = contentsForType(error);
    if (!bytes || !writeFileAtomically(path, *bytes)) return false;
    std::lock_guard guard(m_mutex);
    m_hasUnsavedChanges = false;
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
            dirty = self->m_hasUnsavedChanges && self->m_state == StateNormal;
        }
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
    presentedItemDidMoveToURL(to);
}

void FileDocument::presentedItemMoved(const std::string& from, const std::string& to) {
    std::vector<std::shared_ptr<FileDocument>> moved;
    {
        std::lock_guard guard(presentersMutex());
        for (const auto& weak : presenters()) {
            auto document = weak.lock();
            if (document && document->documentState() == StateNormal && document->fileURL() == from)
                moved.push_back(document);
        }
    }
    for (const auto& document : moved) document->followMove(to);
}

}  // namespace platform

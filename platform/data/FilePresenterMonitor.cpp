#include "platform/data/FilePresenterMonitor.h"

#include <filesystem>

#include "platform/foundation/FileDocument.h"

namespace platform {

FilePresenterMonitor::FilePresenterMonitor(std::string folder, DirectoryWatcher::Options options)
    : m_folder(folder), m_watcher(std::move(folder), std::move(options), [this] { scan(); }) {}

void FilePresenterMonitor::scan() {
    std::map<std::string, FileVersion> versions;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        std::string name = entry.path().filename().string();
        if (auto version = fileVersion(m_folder + "/" + name)) versions.emplace(std::move(name), *version);
    }
    // At the first scan every file counts as changed: a document opened before it reads again only when
    // its file is no longer the one it read.
    for (const auto& [name, version] : versions) {
        auto known = m_versions.find(name);
        if (known == m_versions.end() || !(known->second == version))
            FileDocument::presentedItemChanged(m_folder + "/" + name);
    }
    for (const auto& [name, version] : m_versions) {
        if (!versions.count(name))
            FileDocument::presentedItemMoved(m_folder + "/" + name, m_folder + "/purg-" + name);
    }
    m_versions = std::move(versions);
}

}  // namespace platform

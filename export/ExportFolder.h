#pragma once
// A private folder for one export's file: made with mkdtemp under the sandbox's tmp/, so exports running at
// the same time (mail, print, open-in, uploads) never overwrite or delete each other's file although they
// use the same file name. The folder and what is in it go when the object does. One owner, any thread.

#include <cstddef>
#include <memory>
#include <string>

namespace folivan {

class ExportFolder {
public:
    // Nothing when no folder can be made.
    static std::unique_ptr<ExportFolder> make();
    ~ExportFolder();
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;

    const std::string& path() const { return m_path; }
    // An extension longer than this is taken for part of the name.
    static constexpr size_t maxExtensionBytes = 16;

    // The place of a file of that name inside the folder. The name is made one the file system takes: a
    // "/" becomes "_", control characters and line breaks go, and a name longer than a folder entry may
    // be is cut between UTF-8 characters, before its extension.
    std::string fileNamed(const std::string& name) const;

private:
    explicit ExportFolder(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
};

}  // namespace folivan

#pragma once
// A private folder for one export's file: made with mkdtemp under the sandbox's tmp/, so exports running at
// the same time (mail, print, open-in, uploads) never overwrite or delete each other's file although they
// use the same file name. The folder and what is in it go when the object does. One owner, any thread.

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
    // The place of a file of that name inside the folder; a name with a "/" is made safe first.
    std::string fileNamed(const std::string& name) const;

private:
    explicit ExportFolder(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
};

}  // namespace folivan

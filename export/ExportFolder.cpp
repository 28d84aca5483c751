#include "export/ExportFolder.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/foundation/Sandbox.h"

namespace folivan {

std::unique_ptr<ExportFolder> ExportFolder::make() {
    std::error_code error;
    std::filesystem::create_directories(platform::Sandbox::temporaryPath(), error);
    std::string pattern = platform::Sandbox::temporaryPath() + "/export-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return nullptr;
    return std::unique_ptr<ExportFolder>(new ExportFolder(buffer.data()));
}

ExportFolder::~ExportFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string ExportFolder::fileNamed(const std::string& name) const {
    std::string safe = name;
    for (char& c : safe) {
        if (c == '/') c = '_';
    }
    if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
    return m_path + "/" + safe;
}

}  // namespace folivan

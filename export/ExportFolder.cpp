#include "export/ExportFolder.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"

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
    // A line break in a file name breaks the lines of listings and of the headers that carry the name.
    std::u16string kept;
    for (char16_t c : platform::utf16FromUtf8(name)) {
        if (platform::isControlOrLineBreak(c)) continue;
        kept += c == u'/' ? u'_' : c;
    }
    std::string safe = platform::utf8FromUtf16(kept);
    if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
    // Past the file system's limit the name is cut, but its extension, which tells what the file is, stays.
    const size_t dot = safe.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0 && safe.size() - dot <= maxExtensionBytes;
    return m_path + "/" +
           (hasExtension ? platform::boundedFileName(safe.substr(0, dot), safe.substr(dot))
                         : platform::boundedFileName(safe, ""));
}

}  // namespace folivan

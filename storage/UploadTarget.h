#pragma once
// Where a document is to go (a service, a folder or notebook there) and, once sent, how it went.
// Kept as a keyed archive inside a document's list of destinations and as a category's automatic
// destination in the settings, so its archive keys are a stored format. A plain value; not thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchive.h"

namespace folivan {

// Upload types: 1 Evernote, 2 Dropbox, 3 Google Drive, 4 WebDAV.
enum UploadType : std::int32_t { UploadTypeEvernote = 1, UploadTypeDropbox = 2, UploadTypeGoogleDrive = 3, UploadTypeWebDAV = 4 };

class UploadTarget {
public:
    static constexpr const char* archiveClassName = "UploadTarget";

    // Not uploaded, not failed, coloured badge, no tags, no upload paths.
    static std::shared_ptr<UploadTarget> initWithName(std::string name, std::vector<std::string> paths,
                                                      std::int32_t type);
    std::shared_ptr<UploadTarget> copy() const;

    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    // Wrong-typed entries read as absent; paths that are not all strings read as none.
    static std::shared_ptr<UploadTarget> initWithCoder(const platform::KeyedUnarchiver& coder);

    const std::string& name() const { return m_name; }
    const std::vector<std::string>& paths() const { return m_paths; }
    // The first path, which with the name identifies the destination; nothing for a destination without one.
    std::optional<std::string> firstPath() const;
    std::int32_t uploadType() const { return m_uploadType; }

    const std::optional<std::vector<std::string>>& tags() const { return m_tags; }
    void setTags(std::optional<std::vector<std::string>> tags) { m_tags = std::move(tags); }
    const std::optional<platform::Array>& uploadPaths() const { return m_uploadPaths; }
    void setUploadPaths(std::optional<platform::Array> paths) { m_uploadPaths = std::move(paths); }
    bool isUploaded() const { return m_isUploaded; }
    void setIsUploaded(bool uploaded) { m_isUploaded = uploaded; }
    bool isFailed() const { return m_isFailed; }
    void setIsFailed(bool failed) { m_isFailed = failed; }
    // Index into icons(): 0 the coloured badge, 1 the grey one.
    std::uint16_t recommendedIcon() const { return m_recommendedIcon; }
    void setRecommendedIcon(std::uint16_t icon) { m_recommendedIcon = icon; }

    std::optional<std::vector<std::string>> icons() const;
    std::optional<std::vector<std::string>> badgeIcons() const { return icons(); }
    std::optional<std::string> serviceIcon() const;
    std::vector<std::string> subviewIcons() const;

    // Printed form for log lines.
    std::string description() const;

private:
    bool m_isUploaded { false };
    bool m_isFailed { false };
    std::uint16_t m_recommendedIcon { 0 };
    std::string m_name;
    std::vector<std::string> m_paths;
    std::int32_t m_uploadType { 0 };
    std::optional<std::vector<std::string>> m_tags;
    std::optional<platform::Array> m_uploadPaths;
};

}  // namespace folivan

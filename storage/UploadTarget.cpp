/*
 * Describes one upload destination and converts it to and from a keyed archive, the form in which
 * PresetBase keeps a category's automatic target in Settings. Encoding and decoding are mirror
 * images joined only by their key strings, so a field added to one needs the same key and type in
 * the other. Icons are not stored as images here but looked up from the upload type through
 * UploadTargetManager.
 */
#include "storage/UploadTarget.h"

#include "platform/foundation/Format.h"
#include "storage/UploadTargetManager.h"

namespace folivan {

std::shared_ptr<UploadTarget> UploadTarget::initWithName(std::string name, std::vector<std::string> paths,
                                                         std::int32_t type) {
    auto target = std::make_shared<UploadTarget>();
    target->m_name = std::move(name);
    target->m_paths = std::move(paths);
    target->m_uploadType = type;
    return target;
}

std::shared_ptr<UploadTarget> UploadTarget::copy() const { return std::make_shared<UploadTarget>(*this); }

// Renaming a key would cut off the values in archives already saved under the old one.
void UploadTarget::encodeWithCoder(platform::KeyedArchiver& coder) const {
    using platform::Value;
    coder.encodeValue("uploadTarget.name", Value(m_name));
    platform::Array paths(m_paths.begin(), m_paths.end());
    coder.encodeValue("uploadTarget.paths", Value(std::move(paths)));
    // Tags and upload paths are written only when set, so that an absent list stays distinct from
    // an empty one after a round trip.
    if (m_tags) coder.encodeValue("uploadTarget.tags", Value(platform::Array(m_tags->begin(), m_tags->end())));
    coder.encodeInt32("uploadTarget.uploadType", m_uploadType);
    if (m_uploadPaths) coder.encodeValue("uploadTarget.uploadPaths", Value(*m_uploadPaths));
    coder.encodeBool("uploadTarget.isUploaded", m_isUploaded);
    coder.encodeBool("uploadTarget.isFailed", m_isFailed);
    coder.encodeInt32("uploadTarget.recommendedIcon", m_recommendedIcon);
}

std::shared_ptr<UploadTarget> UploadTarget::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto target = std::make_shared<UploadTarget>();
    // A missing name or path list becomes an empty one, whereas the tags stay unset when their key
    // is absent.
    target->m_name = coder.decodeString("uploadTarget.name").value_or("");
    target->m_paths = coder.decodeStringArray("uploadTarget.paths").value_or(std::vector<std::string>());
    target->m_tags = coder.decodeStringArray("uploadTarget.tags");
    target->m_uploadType = coder.decodeInt32("uploadTarget.uploadType");
    target->m_uploadPaths = coder.decodeArray("uploadTarget.uploadPaths");
    target->m_isUploaded = coder.decodeBool("uploadTarget.isUploaded");
    target->m_isFailed = coder.decodeBool("uploadTarget.isFailed");
    // The icon travels as an int32 and the cast keeps its low 16 bits: 65535 comes back unchanged,
    // and a stored 65536 would become 0.
    target->m_recommendedIcon = static_cast<std::uint16_t>(coder.decodeInt32("uploadTarget.recommendedIcon"));
    return target;
}

std::optional<std::string> UploadTarget::firstPath() const {
    if (m_paths.empty()) return std::nullopt;
    return m_paths.front();
}

std::optional<std::vector<std::string>> UploadTarget::icons() const { return UploadTargetManager::badgeIconsFor(m_uploadType); }

std::optional<std::string> UploadTarget::serviceIcon() const { return UploadTargetManager::serviceIconFor(m_uploadType); }

std::vector<std::string> UploadTarget::subviewIcons() const { return UploadTargetManager::subviewIconsFor(m_uploadType); }

std::string UploadTarget::description() const {
    return platform::format("<UploadTarget %@ %@ type %d uploaded %d failed %d>", m_name, firstPath().value_or(""),
                            m_uploadType, m_isUploaded, m_isFailed);
}

}  // namespace folivan

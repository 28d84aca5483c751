#pragma once
// Maps an upload service to the names of its images (service icon, badges, failure overlay) and tells
// whether a destination's service is switched on. Stateless; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace folivan {

class UploadTarget;

class UploadTargetManager {
public:
    static UploadTargetManager& instance();

    static std::optional<std::string> serviceIconFor(std::int32_t type);
    // The coloured badge, then the grey one.
    static std::optional<std::vector<std::string>> badgeIconsFor(std::int32_t type);
    static std::vector<std::string> subviewIconsFor(std::int32_t type);

    bool isServiceEnabledForTarget(const UploadTarget& target) const;

private:
    UploadTargetManager() = default;
};

}  // namespace folivan

#pragma once
// The one list of document categories and their order (Autodetect, Document, Receipt, Business card,
// Whiteboard, Misc), and the three kept instances that Autodetect asks to recognise a page. Every answer
// is a fresh category; kinds are told apart by uuid(), never by object. One shared instance, made once;
// its lists never change, so it is read from any thread without a lock.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "storage/PresetBase.h"

namespace folivan {

class PresetManager {
public:
    static constexpr std::int64_t notFound = std::numeric_limits<std::int64_t>::max();

    static PresetManager& instance();

    int presetCount() const { return static_cast<int>(m_uipresets.size()); }
    // Nothing for an index outside the list.
    std::shared_ptr<PresetBase> presetAt(std::int64_t index) const;
    std::int64_t indexOf(const PresetBase& preset) const;
    // The next kind, the first after the last; a kind not in the list gives the last.
    std::shared_ptr<PresetBase> nextPreset(const PresetBase& preset) const;
    // The previous kind, the last before the first; a kind not in the list gives the first.
    std::shared_ptr<PresetBase> prevPreset(const PresetBase& preset) const;
    std::shared_ptr<PresetBase> defaultPreset() const { return presetAt(0); }
    std::shared_ptr<PresetBase> whiteboardPreset() const { return presetAt(4); }
    std::shared_ptr<PresetBase> presetForCategoryUUID(const std::string& uuid) const;
    // The kept business card, document and receipt, in that order; their stable-ratio state lives here.
    const std::vector<std::shared_ptr<PresetBase>>& presetDetectionClasses() const { return m_detectpresets; }
    // Clears every category's automatic destination that is missing or of that upload type.
    void removeAutomaticPresetTargetsOfType(std::int32_t type) const;

private:
    struct Kind {
        std::string uuid;
        std::function<std::shared_ptr<PresetBase>()> make;
    };

    PresetManager();
    void buildPresetLists();

    std::vector<Kind> m_uipresets;
    std::vector<std::shared_ptr<PresetBase>> m_detectpresets;
};

}  // namespace folivan

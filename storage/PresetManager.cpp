/*
 * Keeps an ordered table of category UUIDs and factories, and answers lookups by position, by UUID
 * or by neighbour with a newly made preset. The table is filled once in the constructor, together
 * with a few long-lived presets used for detection. Because lookups build new objects, whatever
 * must outlast one has to go through Settings or the preset's settings file.
 */
#include "storage/PresetManager.h"

#include <cstdlib>

#include "platform/foundation/Console.h"
#include "storage/AutodetectPreset.h"
#include "storage/BusinessCardPreset.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/ReceiptPreset.h"
#include "storage/UploadTarget.h"
#include "storage/WhiteBoardPreset.h"

namespace folivan {
PresetManager& PresetManager::instance() {
    static auto* manager = new PresetManager;
    return *manager;
}

PresetManager::PresetManager() { buildPresetLists(); }

void PresetManager::buildPresetLists() {
    // Lookups stop at the first matching UUID, so a second kind with the same one could never be
    // reached; a duplicate therefore aborts at start-up.
    auto add = [this](const char* uuid, std::function<std::shared_ptr<PresetBase>()> make) {
        for (const auto& existing : m_uipresets) {
            if (existing.uuid == uuid) {
                platform::Console::write("![uuid isEqualToString:uuid2]");
                std::abort();
            }
        }
        m_uipresets.push_back({ uuid, std::move(make) });
    };
    // Positions carry meaning: defaultPreset takes index 0 and whiteboardPreset index 4, so
    // inserting or moving a kind means changing those too.
    add(AutodetectPreset::classUuid, [] { return PresetBase::make<AutodetectPreset>(); });
    add(DocumentPreset::classUuid, [] { return PresetBase::make<DocumentPreset>(); });
    add(ReceiptPreset::classUuid, [] { return PresetBase::make<ReceiptPreset>(); });
    add(BusinessCardPreset::classUuid, [] { return PresetBase::make<BusinessCardPreset>(); });
    add(WhiteBoardPreset::classUuid, [] { return PresetBase::make<WhiteBoardPreset>(); });
    add(MiscPreset::classUuid, [] { return PresetBase::make<MiscPreset>(); });
    // These are kept rather than made per call because waitStableRatio counts frames inside the
    // instance.
    m_detectpresets = { PresetBase::make<BusinessCardPreset>(), PresetBase::make<DocumentPreset>(),
                        PresetBase::make<ReceiptPreset>() };
}

std::shared_ptr<PresetBase> PresetManager::presetAt(std::int64_t index) const {
    if (index < 0 || index >= presetCount()) return nullptr;
    return m_uipresets[static_cast<size_t>(index)].make();
}

std::int64_t PresetManager::indexOf(const PresetBase& preset) const {
    std::string uuid = preset.uuid();
    for (size_t i = 0; i < m_uipresets.size(); ++i) {
        if (m_uipresets[i].uuid == uuid) return static_cast<std::int64_t>(i);
    }
    return notFound;
}

std::shared_ptr<PresetBase> PresetManager::nextPreset(const PresetBase& preset) const {
    std::int64_t index = indexOf(preset);
    // The check must precede the arithmetic: notFound is the largest int64, so adding 1 would
    // overflow. With six kinds, index 5 wraps to 0.
    if (index == notFound) return presetAt(presetCount() - 1);
    return presetAt(index + 1 >= presetCount() ? 0 : index + 1);
}

std::shared_ptr<PresetBase> PresetManager::prevPreset(const PresetBase& preset) const {
    std::int64_t index = indexOf(preset);
    if (index == notFound) return presetAt(0);
    return presetAt(index - 1 < 0 ? presetCount() - 1 : index - 1);
}

std::shared_ptr<PresetBase> PresetManager::presetForCategoryUUID(const std::string& uuid) const {
    for (const auto& kind : m_uipresets) {
        if (kind.uuid == uuid) return kind.make();
    }
    return nullptr;
}

void PresetManager::removeAutomaticPresetTargetsOfType(std::int32_t type) const {
    for (int i = 0; i < presetCount(); ++i) {
        auto preset = presetAt(i);
        // Autodetect is passed over, so its stored destination is left alone.
        if (preset->uuid() == AutodetectPreset::classUuid) continue;
        auto target = preset->automaticTarget();
        // Changing a temporary preset is enough, since the target is stored in Settings under the
        // preset's UUID.
        if (!target || target->uploadType() == type) preset->setAutomaticTarget(nullptr);
    }
}

}  // namespace folivan

/*
 * Picks a preset by handing the page ratio to the detection list; the first class in list order
 * that claims it wins. Force skips the wait for a steady ratio, but not the check that the ratio
 * is usable.
 */
#include "storage/AutodetectPreset.h"

#include "storage/PresetManager.h"

namespace folivan {

void AutodetectPreset::initPreset() {
    initBase();
    setNames("Autodetect", "Autodetect", "auto");
    setCrop(2);
    setColor(true);
    setWhiten(0);
    setSharpen(false);
}

std::shared_ptr<PresetBase> AutodetectPreset::detectPresetFromAspectRatio(float ratio, int orientation, bool force) {
    if (!isUsableRatio(ratio)) return nullptr;
    if (!force && !waitStableRatio(ratio, orientation, 0.02f, 0.5f)) return nullptr;
    bool landscape = orientation == 3 || orientation == 4;
    for (const auto& candidate : PresetManager::instance().presetDetectionClasses()) {
        if (auto detected = candidate->detectPresetFromAspectRatio(ratio, orientation, force)) return detected;
        // A class can decline to detect yet support the ratio, as a business card with automatic
        // off does. A missing preset ends the search here.
        if (candidate->supportsRatio(ratio, landscape)) {
            auto shaped = PresetManager::instance().presetForCategoryUUID(candidate->uuid());
            return shaped ? shaped->initWithRatio(ratio, landscape) : nullptr;
        }
    }
    return nullptr;
}

}  // namespace folivan

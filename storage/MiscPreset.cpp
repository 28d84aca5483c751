/*
 * Names the Misc preset and loads its defaults; detection rescales from 210 by 297 and returns no
 * preset.
 */
#include "storage/MiscPreset.h"

namespace folivan {

void MiscPreset::initPreset() {
    initBase();
    setNames("Misc", "Misc", "misc");
    loadOrSaveDefaults(1, false, 0, true);
}

std::shared_ptr<PresetBase> MiscPreset::detectPresetFromAspectRatio(float ratio, int, bool) {
    scaleToFit({ 210, 297 }, ratio);
    return nullptr;
}

}  // namespace folivan

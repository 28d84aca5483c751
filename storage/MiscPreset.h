#pragma once
// Anything else: cropped by hand, scaled to A4 proportions whatever its shape.

#include "storage/PresetBase.h"

namespace folivan {

class MiscPreset : public PresetBase {
public:
    static constexpr const char* classUuid = "0D541F28-A124-409F-96C7-3EF15977E089";

    void initPreset() override;
    bool supportsRatio(float, bool) override { return false; }
    std::shared_ptr<PresetBase> detectPresetFromAspectRatio(float ratio, int orientation, bool force) override;
    std::string uuid() const override { return classUuid; }
};

}  // namespace folivan

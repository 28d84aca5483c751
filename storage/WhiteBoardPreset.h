#pragma once
// Whiteboards: kept in colour, scaled to A4 proportions whatever their shape.

#include "storage/PresetBase.h"

namespace folivan {

class WhiteBoardPreset : public PresetBase {
public:
    static constexpr const char* classUuid = "42F57C81-D864-4218-96D6-2DA0C5207F08";

    void initPreset() override;
    std::shared_ptr<PresetBase> initWithRatio(float ratio, bool inLandscape) override;
    bool supportsRatio(float, bool) override { return false; }
    std::shared_ptr<PresetBase> detectPresetFromAspectRatio(float ratio, int orientation, bool force) override;
    std::string uuid() const override { return classUuid; }
};

}  // namespace folivan

#pragma once
// The automatic category: waits for a steady page shape, then asks the detection list for the
// business card, document or receipt that it fits. Its choices are fixed and it has no settings file.

#include "storage/PresetBase.h"

namespace folivan {

class AutodetectPreset : public PresetBase {
public:
    static constexpr const char* classUuid = "807F0DFC-9B8C-4645-97F6-456E8B9A8192";

    void initPreset() override;
    std::shared_ptr<PresetBase> detectPresetFromAspectRatio(float ratio, int orientation, bool force) override;
    std::string uuid() const override { return classUuid; }
};

}  // namespace folivan

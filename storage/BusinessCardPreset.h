#pragma once
// Business cards: recognised by itself from eight card sizes, stored lying across (landscape).

#include "storage/PresetBase.h"

namespace folivan {

class BusinessCardPreset : public PresetBase {
public:
    static constexpr const char* classUuid = "7885C565-3E25-40A0-A4BE-9BB9E577378F";

    void initPreset() override;
    std::shared_ptr<PresetBase> initWithRatio(float ratio, bool inLandscape) override;
    bool supportsRatio(float ratio, bool inLandscape) override;
    std::shared_ptr<PresetBase> detectPresetFromAspectRatio(float ratio, int orientation, bool force) override;
    std::string uuid() const override { return classUuid; }
};

}  // namespace folivan

/*
 * Checks the kinds of preset, their stored settings and upload targets, the detection of a kind
 * from the aspect ratio of camera frames, and the manager that lists them. Presets are made afresh
 * wherever a value must come from storage, since settings go to a file and targets to the user
 * defaults, not to a shared object. Detection is the opposite: it counts frames inside one
 * instance, so a test that needs a clean count makes a new detector.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/Locale.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "storage/AutodetectPreset.h"
#include "storage/BusinessCardPreset.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/PresetManager.h"
#include "storage/ReceiptPreset.h"
#include "storage/UploadTarget.h"
#include "storage/WhiteBoardPreset.h"
#include "tests/support/TestSandbox.h"

using namespace folivan;

namespace {

// Runs each test in a sandbox and puts the measurement system back afterwards. That setting is
// static and would otherwise carry over into later tests, where card names depend on it.
class PresetTest : public folivan::testing::TestSandbox {
protected:
    void TearDown() override {
        platform::Locale::setUsesMetricSystem(std::nullopt);
        TestSandbox::TearDown();
    }
    // Frames of one steady ratio until Autodetect answers; the frame count it took, or -1.
    static int framesUntilDetected(PresetBase& detector, float ratio, int orientation, std::shared_ptr<PresetBase>& found) {
        for (int frame = 1; frame <= 40; ++frame) {
            found = detector.detectPresetFromAspectRatio(ratio, orientation, false);
            if (found) return frame;
        }
        return -1;
    }
};

TEST_F(PresetTest, KindsWithTheirIdentitiesNamesAndDefaults) {
    struct Case {
        std::shared_ptr<PresetBase> preset;
        const char* uuid;
        const char* title;
        const char* plural;
        const char* counter;
        int crop;
        bool color;
        int whiten;
        bool sharpen;
        bool automatic;
        PhysicalSize size;
    } cases[] = {
        { PresetBase::make<AutodetectPreset>(), "807F0DFC-9B8C-4645-97F6-456E8B9A8192", "Autodetect", "Autodetect", "auto", 2, true, 0, false, false, {} },
        { PresetBase::make<DocumentPreset>(), "1589DCC4-5567-4668-9385-CCBAE1548AB1", "Document", "Documents", "doc", 2, false, 1, true, false, { 210, 297 } },
        { PresetBase::make<ReceiptPreset>(), "0519E211-2F6B-49C4-8694-F3884BFEA617", "Receipt", "Receipts", "receipt", 2, false, 1, true, false, {} },
        { PresetBase::make<BusinessCardPreset>(), "7885C565-3E25-40A0-A4BE-9BB9E577378F", "Biz Card", "Biz Cards", "bizcard", 2, true, 0, true, true, {} },
        { PresetBase::make<WhiteBoardPreset>(), "42F57C81-D864-4218-96D6-2DA0C5207F08", "Whiteboard", "Whiteboards", "whiteboard", 0, true, 0, true, false, {} },
        { PresetBase::make<MiscPreset>(), "0D541F28-A124-409F-96C7-3EF15977E089", "Misc", "Misc", "misc", 1, false, 0, true, false, {} },
    };
    for (const auto& c : cases) {
        const auto& p = *c.preset;
        EXPECT_EQ(p.uuid(), c.uuid);
        EXPECT_EQ(p.title(), c.title);
        EXPECT_EQ(p.pluralName(), c.plural);
        EXPECT_EQ(p.counterName(), c.counter);
        EXPECT_EQ(p.crop(), c.crop) << c.counter;
        EXPECT_EQ(p.color(), c.color) << c.counter;
        EXPECT_EQ(p.whiten(), c.whiten) << c.counter;
        EXPECT_EQ(p.sharpen(), c.sharpen) << c.counter;
        EXPECT_EQ(p.automatic(), c.automatic) << c.counter;
        EXPECT_EQ(p.physicalSize(), c.size) << c.counter;
        EXPECT_TRUE(p.applySettings());
    }
    // Settings files are named after the counter name, and Autodetect leaves none behind, even
    // after applySettings.
    EXPECT_FALSE(platform::PropertyList::read(platform::Sandbox::documentsPath() + "/optionsSettings/auto"));
}

TEST_F(PresetTest, FreshSandboxWritesTheSettingsFileAndASecondInstanceReadsIt) {
    auto first = PresetBase::make<DocumentPreset>();
    // The file must be there as soon as the preset is made, before save is called, and hold the
    // kind's defaults.
    auto stored = platform::PropertyList::read(platform::Sandbox::documentsPath() + "/optionsSettings/doc");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["crop"].integerValue(), 2);
    EXPECT_FALSE((*stored)["color"].boolValue());
    EXPECT_EQ((*stored)["whiten"].integerValue(), 1);
    EXPECT_TRUE((*stored)["sharpen"].boolValue());

    first->setWhiten(2);
    first->setColor(true);
    first->save();
    // The second instance shares nothing with the first but the file, so seeing 2 and true proves
    // that save wrote them and that making a preset reads them.
    auto second = PresetBase::make<DocumentPreset>();
    EXPECT_EQ(second->whiten(), 2);
    EXPECT_TRUE(second->color());
}

TEST_F(PresetTest, StableRatioWaitCountsFramesAndRestartsOnAJumpOrTurn) {
    auto autodetect = PresetBase::make<AutodetectPreset>();
    std::shared_ptr<PresetBase> found;
    // The first frame only records the orientation; twelve more stable frames give nothing, the 13th answers.
    EXPECT_EQ(framesUntilDetected(*autodetect, 0.707f, 1, found), 14);

    for (int i = 0; i < 5; ++i) autodetect->detectPresetFromAspectRatio(0.707f, 1, false);
    // From 0.707 to 0.75 is a step of 0.043, more than the 0.02 allowed between frames in the
    // direct calls below.
    EXPECT_FALSE(autodetect->detectPresetFromAspectRatio(0.75f, 1, false)) << "a jump restarts the count";
    // The ratio stays at 0.75 and only the orientation goes from 1 to 2, so nothing but the turn
    // can restart the count here.
    EXPECT_FALSE(autodetect->waitStableRatio(0.75f, 2, 0.02f, 0.5f)) << "so does a turn";
    // Twelve calls after the turn give nothing and the 13th answers: the frame that restarts the
    // count is not itself counted.
    for (int i = 1; i < 13; ++i) EXPECT_FALSE(autodetect->waitStableRatio(0.75f, 2, 0.02f, 0.5f)) << i;
    EXPECT_TRUE(autodetect->waitStableRatio(0.75f, 2, 0.02f, 0.5f));

    auto slow = PresetBase::make<AutodetectPreset>();
    slow->waitStableRatio(0.5f, 1, 0.02f, 0.35f);
    // Each step is 0.01, within the tolerance of 0.02, though the whole drift from 0.5 to 0.59 is
    // 0.09. A frame must therefore be compared with the one before it, not with the first. The
    // shorter wait of 0.35 takes nine stable frames where 0.5 takes thirteen.
    for (int i = 1; i < 9; ++i) EXPECT_FALSE(slow->waitStableRatio(0.5f + 0.01f * static_cast<float>(i), 1, 0.02f, 0.35f));
    EXPECT_TRUE(slow->waitStableRatio(0.59f, 1, 0.02f, 0.35f)) << "a slow drift stays stable";
}

TEST_F(PresetTest, AutodetectRecognisesDocumentsReceiptsAndCards) {
    std::shared_ptr<PresetBase> found;
    auto document = PresetBase::make<AutodetectPreset>();
    // 210/297 is 0.7071, so a ratio of 0.707 has to be named A4.
    ASSERT_GT(framesUntilDetected(*document, 0.707f, 1, found), 0);
    EXPECT_EQ(found->uuid(), DocumentPreset::classUuid);
    EXPECT_EQ(found->title(), "Document: A4");
    EXPECT_EQ(found->physicalSize(), (PhysicalSize { 210, 297 }));

    found = PresetBase::make<AutodetectPreset>()->detectPresetFromAspectRatio(0.5f, 1, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid(), ReceiptPreset::classUuid);
    // The receipt's width is fixed and its height follows from the ratio: 79.375 / 0.5 = 158.75.
    EXPECT_FLOAT_EQ(found->physicalSize().width, 79.375f);
    EXPECT_FLOAT_EQ(found->physicalSize().height, 158.75f);

    // A card lying across the picture: the business card's own wait (nine frames) decides.
    auto card = PresetBase::make<AutodetectPreset>();
    // 85/55 is 1.545, the card seen lying. The size found is still the upright 55x85, while the
    // title names the long side first.
    int frames = framesUntilDetected(*card, 1.545f, 1, found);
    EXPECT_GT(frames, 13);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid(), BusinessCardPreset::classUuid);
    EXPECT_EQ(found->title(), "Business Card: 85x55");
    EXPECT_EQ(found->physicalSize(), (PhysicalSize { 55, 85 }));
    // A new business card preset is automatic by default, as the table of kinds shows; one found
    // by detection must not be.
    EXPECT_FALSE(found->automatic());

    // The same card upright: 55/85 is 0.647, and it has to get the same title as the lying one.
    found = PresetBase::make<AutodetectPreset>()->detectPresetFromAspectRatio(0.647f, 3, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title(), "Business Card: 85x55");

    // A square fits none of the known shapes, so there is no answer even when the wait is skipped.
    EXPECT_FALSE(PresetBase::make<AutodetectPreset>()->detectPresetFromAspectRatio(1.0f, 1, true));
}

TEST_F(PresetTest, RatiosThatAreNoRatiosDetectNothingAndKeepSizes) {
    auto receipt = PresetBase::make<ReceiptPreset>();
    auto misc = PresetBase::make<MiscPreset>();
    misc->setPhysicalSize({ 100, 200 });
    // A size is worked out from the ratio, so zero, a negative number, infinity or NaN would spoil
    // it. The receipt must stay without a size and the misc preset must keep the one it was given.
    for (float ratio : { 0.0f, -1.0f, INFINITY, NAN }) {
        EXPECT_FALSE(PresetBase::make<AutodetectPreset>()->detectPresetFromAspectRatio(ratio, 1, true));
        EXPECT_FALSE(receipt->detectPresetFromAspectRatio(ratio, 1, true));
        misc->detectPresetFromAspectRatio(ratio, 1, true);
        EXPECT_EQ(receipt->physicalSize(), PhysicalSize {});
        EXPECT_EQ(misc->physicalSize(), (PhysicalSize { 100, 200 }));
    }
}

// The results match an A4 sheet fitted into the largest box of the given ratio inside 210x297.
// Ratio 2 gives a box of 210x105, so the height is 105 and the width 105 * 210/297 = 74.25. Ratio
// 0.5 gives 148.5x297, where the width decides. At A4's own ratio the sheet keeps its full size.
TEST_F(PresetTest, ScaleToFitKeepsA4Proportions) {
    struct Case {
        float ratio;
        float width, height;
    } cases[] = { { 1.0f, 148.49f, 210.0f }, { 0.5f, 148.50f, 210.02f }, { 2.0f, 74.25f, 105.0f }, { 210.0f / 297.0f, 210, 297 } };
    auto whiteboard = PresetBase::make<WhiteBoardPreset>();
    for (const auto& c : cases) {
        whiteboard->scaleToFit({ 210, 297 }, c.ratio);
        EXPECT_NEAR(whiteboard->physicalSize().width, c.width, 0.05) << c.ratio;
        EXPECT_NEAR(whiteboard->physicalSize().height, c.height, 0.05) << c.ratio;
    }
}

TEST_F(PresetTest, CardNamesFollowTheLocalesMeasurementSystem) {
    platform::Locale::setUsesMetricSystem(false);
    auto card = PresetBase::make<BusinessCardPreset>();
    ASSERT_EQ(card->allPhysicalSizeNames().size(), 8u);
    // The tab belongs to the name and is compared with it, so removing it from the preset would
    // fail here.
    EXPECT_EQ(card->allPhysicalSizeNames()[4], "3.543x2.125\t");
    EXPECT_EQ(card->allPhysicalSizeNames()[5], "3.5x2");
    // Only the names change with the locale; the sizes stay in millimetres: 88.9 / 25.4 = 3.5 and
    // 50.8 / 25.4 = 2.
    EXPECT_EQ(card->allPhysicalSizes()[5], (PhysicalSize { 88.9f, 50.8f }));
    platform::Locale::setUsesMetricSystem(true);
    // A new preset is made after the switch, so the check does not rely on an existing one
    // renaming its sizes.
    EXPECT_EQ(PresetBase::make<BusinessCardPreset>()->allPhysicalSizeNames()[5], "88.9x50.8");
}

TEST_F(PresetTest, CategoryListOrderLookupAndStepping) {
    auto& manager = PresetManager::instance();
    EXPECT_EQ(manager.presetCount(), 6);
    EXPECT_FALSE(manager.presetAt(6));
    EXPECT_FALSE(manager.presetAt(-1));
    EXPECT_EQ(manager.defaultPreset()->uuid(), AutodetectPreset::classUuid);
    EXPECT_EQ(manager.whiteboardPreset()->uuid(), WhiteBoardPreset::classUuid);
    EXPECT_NE(manager.presetAt(1), manager.presetAt(1)) << "every answer is a fresh instance";

    // Stepping wraps around: after index 5, Misc, comes index 0, Autodetect, and the other way
    // round.
    EXPECT_EQ(manager.nextPreset(*manager.presetAt(5))->uuid(), AutodetectPreset::classUuid);
    EXPECT_EQ(manager.prevPreset(*manager.presetAt(0))->uuid(), MiscPreset::classUuid);
    EXPECT_EQ(manager.nextPreset(*manager.presetAt(1))->uuid(), ReceiptPreset::classUuid);

    // A kind the manager does not list. Stepping from it still gives a preset and not null: the
    // last one for next and the first one for prev.
    struct Unknown : PresetBase {
        void initPreset() override {}
        std::string uuid() const override { return "unknown"; }
    } unknown;
    EXPECT_EQ(manager.indexOf(unknown), PresetManager::notFound);
    EXPECT_EQ(manager.nextPreset(unknown)->uuid(), MiscPreset::classUuid);
    EXPECT_EQ(manager.prevPreset(unknown)->uuid(), AutodetectPreset::classUuid);

    EXPECT_EQ(manager.presetForCategoryUUID("0D541F28-A124-409F-96C7-3EF15977E089")->uuid(), MiscPreset::classUuid);
    EXPECT_FALSE(manager.presetForCategoryUUID("nothing"));
    ASSERT_EQ(manager.presetDetectionClasses().size(), 3u);
    EXPECT_EQ(manager.presetDetectionClasses()[0]->uuid(), BusinessCardPreset::classUuid);
}

TEST_F(PresetTest, RemovingAutomaticTargetsOfOneService) {
    auto& manager = PresetManager::instance();
    // The instance used for setting is dropped at once. The target is found again through another
    // one because it is stored under the preset's UUID.
    manager.presetAt(1)->setAutomaticTarget(UploadTarget::initWithName("Dropbox", { "/a" }, 2));
    manager.presetAt(2)->setAutomaticTarget(UploadTarget::initWithName("Evernote", { "nb" }, 1));
    // Autodetect gets the same type 2 as the target that is to go, so only its special standing
    // can keep it.
    manager.presetAt(0)->setAutomaticTarget(UploadTarget::initWithName("Dropbox", { "/b" }, 2));
    manager.removeAutomaticPresetTargetsOfType(2);
    EXPECT_FALSE(manager.presetAt(1)->automaticTarget());
    EXPECT_EQ(manager.presetAt(2)->automaticTarget()->name(), "Evernote");
    EXPECT_TRUE(manager.presetAt(0)->automaticTarget()) << "Autodetect's entry is never touched";
}

TEST_F(PresetTest, AutomaticTargetsRoundTripAndBadValuesReadAsNone) {
    auto preset = PresetBase::make<DocumentPreset>();
    const std::string key = "upload_target_for_" + preset->uuid();
    preset->setAutomaticTarget(UploadTarget::initWithName("Dropbox", { "/Scans" }, 2));
    auto target = preset->automaticTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->name(), "Dropbox");
    EXPECT_EQ(target->uploadType(), 2);

    preset->setAutomaticTarget(nullptr);
    // Clearing the target leaves an entry under the key instead of removing it, so having data
    // there does not mean having a target.
    EXPECT_TRUE(platform::UserDefaults::standard().dataForKey(key));
    EXPECT_FALSE(preset->automaticTarget());
    // Two kinds of bad value follow: a string where data is expected, then data that holds no
    // target. Both must read as no target.
    platform::UserDefaults::standard().set(key, "not data");
    EXPECT_FALSE(preset->automaticTarget());
    platform::UserDefaults::standard().set(key, platform::Data { 9, 9, 9 });
    EXPECT_FALSE(preset->automaticTarget());
}

}  // namespace

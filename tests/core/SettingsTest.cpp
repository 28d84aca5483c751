/*
 * Exercises the settings through their setters and getters and looks behind them into the user
 * defaults, so that the keys and the stored forms are fixed as well as the answers. The tests run
 * in a sandbox, where relaunch() separates what was stored from what was merely held in memory.
 * Cloud availability is steered by a configuration file and a directory, and the feedback sent at
 * the fiftieth scan is counted in the file it is written to.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/Settings.h"
#include "platform/foundation/DiagnosticsClient.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSandbox.h"

using folivan::Settings;
using platform::UserDefaults;
using platform::Value;

namespace {

class SettingsTest : public folivan::testing::TestSandbox {
protected:
    // Names an iCloud container in the configuration; it exists only when made.
    std::string configureContainer(bool make) {
        std::string container = m_root + "/container";
        if (make) platform::makeDirectories(container);
        // The configuration names the container in either case, so a test can tell a container
        // that is configured but absent from one that is there.
        platform::PropertyList::write(Value(platform::Dictionary{ { "icloud_container", container } }),
                                      platform::Sandbox::configurationPath(),
                                      platform::PropertyList::Format::XML);
        return container;
    }
    // Counts the separator lines in the feedback file; no file means that nothing was sent. The
    // search resumes one character after a match, so two separators that share a line break both
    // count: "\n---\n---\n" gives 2.
    int feedbackCount() {
        auto bytes = platform::readFile(platform::DiagnosticsClient::shared().feedbackPath());
        if (!bytes) return 0;
        std::string text(bytes->begin(), bytes->end());
        int count = 0;
        for (size_t at = text.find("\n---\n"); at != std::string::npos; at = text.find("\n---\n", at + 1))
            ++count;
        return count;
    }
};

// Nothing has been stored yet, so these are the defaults. The file format is the one number that
// does not start at 0: its 1 stands for "pdf", as the 0 of the length unit stands for "in". The
// language, version and targets are empty rather than given a default value.
TEST_F(SettingsTest, AbsentValuesOfAFreshInstallation) {
    EXPECT_FALSE(Settings::exludeOCRDataFromPDF());
    EXPECT_FALSE(Settings::shouldResyncCloud());
    EXPECT_FALSE(Settings::ocrLanguage());
    EXPECT_FALSE(Settings::saveToCloud());
    EXPECT_FALSE(Settings::presentingCloudLibrary());
    EXPECT_EQ(Settings::exportFileFormat(), 1);
    EXPECT_EQ(Settings::lengthUnit(), 0);
    EXPECT_FALSE(Settings::storedFolivanVersion());
    EXPECT_EQ(Settings::scanCount(), 0);
    EXPECT_FALSE(Settings::isGoogleDriveEnabled());
    EXPECT_FALSE(Settings::isWebDavEnabled());
    EXPECT_FALSE(Settings::isNewUser());
    EXPECT_FALSE(Settings::isUpdatedUser());
    EXPECT_EQ(Settings::storedPresetSegmentIndex(), 0);
    EXPECT_EQ(Settings::storedSortingMode(), 0);
    EXPECT_FALSE(Settings::uploadTargets());
    EXPECT_FALSE(Settings::presetTargets());
    EXPECT_FALSE(Settings::automaticTargetArchive("1589DCC4-5567-4668-9385-CCBAE1548AB1"));
    EXPECT_FALSE(Settings::isCloudAvailable());
    EXPECT_FALSE(Settings::isEvernoteEnabled());
    EXPECT_FALSE(Settings::isDropboxEnabled());
}

TEST_F(SettingsTest, ValuesRoundTripUnderTheirKeysAcrossARelaunch) {
    Settings::setExcludeOCRDataFromPDF(true);
    Settings::setShouldResyncCloud(true);
    Settings::setOcrLanguage("deu");
    Settings::setExportFileFormat(3);
    Settings::setLengthUnit(1);
    Settings::storeFolivanVersion("2.1");
    Settings::setIsGoogleDriveEnabled(true);
    Settings::setIsWebDAVEnabled(true);
    Settings::setIsNewUser(true);
    Settings::setIsUpdatedUser(true);
    Settings::setStoredPresetSegmentIndex(3);
    Settings::setStoredSortingMode(2);
    Settings::storeUploadTargets({ 1, 2 });
    Settings::setJpegCompressionQuality(0.5f);
    // Everything below is read after the relaunch, so a setter that only changed memory would fail
    // here.
    relaunch();

    auto& d = UserDefaults::standard();
    // The stored form is part of the check, because installed copies have to find their values
    // again. Format 3 is kept as the text "txt" and the quality as text with four decimals, while
    // the two indices stay numbers.
    struct Case {
        const char* key;
        Value stored;
    } cases[] = {
        { "folivan_ocr_to_pdf", true },
        { "force_cloud_resync", true },
        { "ocr_language", "deu" },
        { "fileformat", "txt" },
        { "lengthunit", "cm" },
        { "folivan_version", "2.1" },
        { "google_drive_is_enabled", true },
        { "webdav_is_enabled", true },
        { "is_new_user", true },
        { "is_update_user", true },
        { "stored_preset_segment_index", 3 },
        { "stored_sorting_mode", 2 },
        { "upload_targets", platform::Data{ 1, 2 } },
        { "jpgcompression", "0.5000" },
    };
    for (const auto& c : cases) EXPECT_EQ(d.object(c.key), c.stored) << c.key;

    EXPECT_TRUE(Settings::exludeOCRDataFromPDF());
    EXPECT_EQ(Settings::ocrLanguage(), "deu");
    EXPECT_EQ(Settings::exportFileFormat(), 3);
    EXPECT_EQ(Settings::lengthUnit(), 1);
    EXPECT_EQ(Settings::storedSortingMode(), 2);
    // The getter does not hand back the number that was set: 0.5 was stored as "0.5000", and 0.15
    // comes out.
    EXPECT_FLOAT_EQ(Settings::getJpegCompressionQuality(), 0.15f);

    // Setting no language leaves nothing under the key, which returns the setting to its fresh
    // state.
    Settings::setOcrLanguage(std::nullopt);
    EXPECT_TRUE(d.object("ocr_language").isNull());
}

TEST_F(SettingsTest, EnumeratedStringsMapBothWays) {
    // A number outside the known ones is stored as the default, 7 as "pdf" and -1 below as "in".
    // Reading is as lenient: the unknown text "tiff" comes back as 1, the number of "pdf".
    for (auto [format, stored] : { std::pair{ 2, "jpg" }, { 3, "txt" }, { 1, "pdf" }, { 7, "pdf" } }) {
        Settings::setExportFileFormat(format);
        EXPECT_EQ(UserDefaults::standard().stringForKey("fileformat"), stored);
    }
    for (auto [unit, stored] : { std::pair{ 1, "cm" }, { 2, "px" }, { 0, "in" }, { -1, "in" } }) {
        Settings::setLengthUnit(unit);
        EXPECT_EQ(UserDefaults::standard().stringForKey("lengthunit"), stored);
    }
    UserDefaults::standard().set("fileformat", "tiff");
    EXPECT_EQ(Settings::exportFileFormat(), 1);
}

// The setter does write its value, as the first check shows, yet the getter stays false. A caller
// cannot learn the stored choice through these getters.
TEST_F(SettingsTest, GettersThatIgnoreWhatIsStored) {
    Settings::setAutoShoot(true);
    Settings::setGLSLProcess(true);
    EXPECT_TRUE(UserDefaults::standard().boolForKey("folivan_auto_shoot"));
    EXPECT_FALSE(Settings::autoShoot());
    EXPECT_FALSE(Settings::GLSLProcess());
    EXPECT_FALSE(Settings::cameraBeepSound());
}

// The key holds the opposite of the setting: true means local. The choice is settled when it is
// set, so asking for the cloud while there is none stores "local", and a container that turns up
// later does not change that. Once the choice is set again with the container present, the cloud
// library is presented as well, until that is switched off separately.
TEST_F(SettingsTest, SaveToCloudFollowsICloudAvailabilityAndTheInvertedChoice) {
    Settings::setSaveToCloud(true);  // no iCloud: stored as "local"
    EXPECT_TRUE(UserDefaults::standard().boolForKey("save_to_local_docs"));
    configureContainer(true);
    EXPECT_TRUE(Settings::isCloudAvailable());
    EXPECT_FALSE(Settings::saveToCloud()) << "stays local until set again";
    Settings::setSaveToCloud(true);
    EXPECT_TRUE(Settings::saveToCloud());
    EXPECT_TRUE(Settings::presentingCloudLibrary());
    Settings::setPresentingCloudLibrary(false);
    EXPECT_FALSE(Settings::presentingCloudLibrary());
}

TEST_F(SettingsTest, ContainerThatAppearsLaterIsNoticed) {
    std::string container = configureContainer(false);
    // This first answer must not be remembered, or the directory made next would go unnoticed.
    EXPECT_FALSE(Settings::isCloudAvailable());
    platform::makeDirectories(container);
    EXPECT_TRUE(Settings::isCloudAvailable());
}

TEST_F(SettingsTest, UniqueAppIdentifierIsStableAndReplacedWhenMalformed) {
    std::string id = Settings::uniqueAppIdentifier();
    // 36 is the length of a UUID in text form: 32 digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(Settings::uniqueAppIdentifier(), id);
    relaunch();
    EXPECT_EQ(Settings::uniqueAppIdentifier(), id);

    // A stored value that cannot be an identifier is replaced rather than returned, whether it is
    // text of the wrong length or, as further down, not text at all.
    UserDefaults::standard().set("app_uid", "short");
    std::string replaced = Settings::uniqueAppIdentifier();
    EXPECT_EQ(replaced.size(), 36u);
    EXPECT_NE(replaced, id);
    UserDefaults::standard().set("app_uid", 42);
    EXPECT_EQ(Settings::uniqueAppIdentifier().size(), 36u);
}

TEST_F(SettingsTest, RacingThreadsOverTheFiftiethScanSendOneFeedbackAndLoseNoCount) {
    // From 46 the eight threads count up to 54, so just one of them makes the step from 49 to 50
    // and may send the feedback. Both counters are read, raised and written back; were two threads
    // to do that at once, a count would be lost and the totals would fall short of 54 and 8.
    UserDefaults::standard().set("folivan_scan_count", 46);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            Settings::incrementScanCount();
            Settings::incrementStatsCounter("shoot_doc");
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(Settings::scanCount(), 54);
    EXPECT_EQ(feedbackCount(), 1);
    EXPECT_EQ(UserDefaults::standard().dictionaryForKey("folivan_usage_count_dict")->at("shoot_doc"),
              Value(8));
}

TEST_F(SettingsTest, FiftiethScanSendsTheCountersOnceAndAResetAllowsItAgain) {
    // Counted before the scans so that the feedback has something to report; its text is searched
    // for this counter below.
    Settings::incrementStatsCounter("send_print");
    for (int i = 0; i < 49; ++i) Settings::incrementScanCount();
    EXPECT_EQ(feedbackCount(), 0);
    Settings::incrementScanCount();
    EXPECT_EQ(feedbackCount(), 1);
    Settings::incrementScanCount();
    EXPECT_EQ(feedbackCount(), 1);
    auto text = platform::readFile(platform::DiagnosticsClient::shared().feedbackPath());
    EXPECT_NE(std::string(text->begin(), text->end()).find("send_print = 1"), std::string::npos);

    // The reset clears the scan count and the usage counters and lets the fiftieth scan send
    // again. The feedback file keeps its first entry, hence 2 at the end.
    Settings::resetScanCount();
    EXPECT_EQ(Settings::scanCount(), 0);
    EXPECT_FALSE(UserDefaults::standard().dictionaryForKey("folivan_usage_count_dict"));
    for (int i = 0; i < 50; ++i) Settings::incrementScanCount();
    EXPECT_EQ(feedbackCount(), 2);
}

TEST_F(SettingsTest, RatingPromptThresholds) {
    UserDefaults::standard().set("folivan_scan_count", 40);
    EXPECT_FALSE(Settings::shouldPromptForRating()) << "never for a user who is not new";
    // A refusal to a user who is not new must leave no mark, or the prompt would already be used
    // up when the same user counts as new below.
    EXPECT_TRUE(UserDefaults::standard().object("folivan_rating_shown_10").isNull());

    Settings::setIsNewUser(true);
    // The prompt is due once above 10 scans and once above 30. The thresholds themselves are not
    // enough: 10 and 30 answer false, 11 and 31 true. 12 and 40 are false because the prompt for
    // their range has been given.
    struct Step {
        int scans;
        bool answer;
    } steps[] = { { 10, false }, { 11, true }, { 12, false }, { 30, false }, { 31, true }, { 40, false } };
    for (const auto& step : steps) {
        UserDefaults::standard().set("folivan_scan_count", step.scans);
        EXPECT_EQ(Settings::shouldPromptForRating(), step.answer) << step.scans;
    }
}

TEST_F(SettingsTest, RatingPromptFromThirtyOneAtFirstAnswersOnce) {
    Settings::setIsNewUser(true);
    // 35 is above both thresholds with neither prompt given yet. One answer settles both, so the
    // user is not asked twice in a row.
    UserDefaults::standard().set("folivan_scan_count", 35);
    EXPECT_TRUE(Settings::shouldPromptForRating());
    EXPECT_FALSE(Settings::shouldPromptForRating());
}

}  // namespace

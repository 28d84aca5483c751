#pragma once
// The system's only access to the user-defaults store: one class operation per named value, this
// installation's identity, the usage counters that go out once as diagnostics feedback, and the rule for
// the rating prompt. A value never written reads as NO, 0 or nothing, except where an operation says
// otherwise. Safe from any thread; each counter's read-change-write is atomic.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace folivan {

class Settings {
public:
    // A category's automatic destination, as the archive the category keeps ("upload_target_for_<uuid>");
    // nothing when absent or not data.
    static std::optional<platform::Data> automaticTargetArchive(const std::string& presetUUID);
    static void setAutomaticTargetArchive(const platform::Data& archive, const std::string& presetUUID);

    static bool exludeOCRDataFromPDF();
    static void setExcludeOCRDataFromPDF(bool exclude);
    static bool shouldResyncCloud();
    static void setShouldResyncCloud(bool resync);

    // These answer NO (and 0.15) whatever is stored.
    static bool autoShoot() { return false; }
    static void setAutoShoot(bool autoShoot);
    static bool GLSLProcess() { return false; }
    static void setGLSLProcess(bool process);
    static bool cameraBeepSound() { return false; }
    static float getJpegCompressionQuality() { return 0.15f; }
    static void setJpegCompressionQuality(float quality);

    static std::optional<std::string> ocrLanguage();
    static void setOcrLanguage(const std::optional<std::string>& language);

    // Where new documents go, and which library is shown: YES when iCloud is available unless the user
    // chose the local one (stored inverted).
    static bool saveToCloud();
    static void setSaveToCloud(bool saveToCloud);
    static bool presentingCloudLibrary();
    static void setPresentingCloudLibrary(bool presenting);

    // 1 PDF (also for anything unknown), 2 JPEG, 3 text.
    static int exportFileFormat();
    static void setExportFileFormat(int format);
    // 0 inches (also for anything unknown), 1 centimetres, 2 pixels.
    static int lengthUnit();
    static void setLengthUnit(int unit);

    // This installation's identity, made and stored on first use (and when the stored one is malformed).
    static std::string uniqueAppIdentifier();
    static std::string currentFolivanVersion();
    static std::optional<std::string> storedFolivanVersion();
    static void storeFolivanVersion(const std::string& version);

    static std::int64_t scanCount();
    // The 50th scan since the last reset sends the usage counters as feedback, exactly once.
    static void incrementScanCount();
    static void resetScanCount();
    static void incrementStatsCounter(const std::string& name);
    static void submitDiagnosticData();
    // YES at most once from the 11th scan and once more from the 31st, during a new user's first run.
    static bool shouldPromptForRating();

    static bool isCloudAvailable();
    static bool isEvernoteEnabled();
    static bool isDropboxEnabled();
    static bool isGoogleDriveEnabled();
    static void setIsGoogleDriveEnabled(bool enabled);
    static bool isWebDavEnabled();
    static void setIsWebDAVEnabled(bool enabled);

    static bool isNewUser();
    static void setIsNewUser(bool isNew);
    static bool isUpdatedUser();
    static void setIsUpdatedUser(bool isUpdated);

    static std::int64_t storedPresetSegmentIndex();
    static void setStoredPresetSegmentIndex(std::int64_t index);
    static std::int64_t storedSortingMode();
    static void setStoredSortingMode(std::int64_t mode);

    static std::optional<platform::Data> uploadTargets();
    static void storeUploadTargets(const platform::Data& archive);
    static std::optional<platform::Data> presetTargets();
    static void storePresetTargets(const platform::Data& archive);
};

}  // namespace folivan

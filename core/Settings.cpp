/*
 * Keeps the app's named values in the standard user defaults, with small helpers that turn each
 * one into a typed answer. A write is either left for a later synchronize, flushed before the call
 * returns, or flushed in the background. Counters change inside a single update, and the scan
 * count decides when diagnostics go out and when a rating may be asked for. Whether iCloud,
 * Evernote and Dropbox can be used is asked of the platform at each call, while Google Drive and
 * WebDAV are plain stored flags.
 */
#include "core/Settings.h"

#include <cstdio>

#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DiagnosticsClient.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/DropboxSession.h"
#include "platform/services/EvernoteSession.h"

namespace folivan {
namespace {

using platform::Value;

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// Pass true where the value should be flushed before the caller goes on; with false it waits for
// the next synchronize, whoever calls it.
void store(const std::string& key, Value value, bool synchronize) {
    defaults().set(key, std::move(value));
    if (synchronize) defaults().synchronize();
}

bool flag(const std::string& key) { return defaults().boolForKey(key); }

constexpr const char* scanCountKey = "folivan_scan_count";
constexpr const char* usageCountKey = "folivan_usage_count_dict";
constexpr int feedbackScanCount = 50;

}  // namespace

std::optional<platform::Data> Settings::automaticTargetArchive(const std::string& presetUUID) {
    // Reader and writer build this key separately, so the prefix has to stay the same in both.
    return defaults().dataForKey("upload_target_for_" + presetUUID);
}

void Settings::setAutomaticTargetArchive(const platform::Data& archive, const std::string& presetUUID) {
    store("upload_target_for_" + presetUUID, Value(archive), false);
}

bool Settings::exludeOCRDataFromPDF() { return flag("folivan_ocr_to_pdf"); }
void Settings::setExcludeOCRDataFromPDF(bool exclude) { store("folivan_ocr_to_pdf", exclude, true); }
bool Settings::shouldResyncCloud() { return flag("force_cloud_resync"); }
void Settings::setShouldResyncCloud(bool resync) { store("force_cloud_resync", resync, true); }
void Settings::setAutoShoot(bool autoShoot) { store("folivan_auto_shoot", autoShoot, false); }
void Settings::setGLSLProcess(bool process) { store("folivan_glsl_process", process, false); }

// Kept as text with four decimals: 0.15 is stored as "0.1500".
void Settings::setJpegCompressionQuality(float quality) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", quality);
    store("jpgcompression", std::string(text), false);
}

std::optional<std::string> Settings::ocrLanguage() { return defaults().stringForKey("ocr_language"); }

void Settings::setOcrLanguage(const std::optional<std::string>& language) {
    // No language is written as an empty Value rather than by removing the key.
    store("ocr_language", language ? Value(*language) : Value(), false);
}

// The flag names the local choice, so a flag never written means the cloud. Without a container
// the answer is false whatever is stored.
bool Settings::saveToCloud() { return isCloudAvailable() && !flag("save_to_local_docs"); }
void Settings::setSaveToCloud(bool saveToCloud) {
    // Asking for the cloud while it is unavailable stores the local choice: !(false && true) is
    // true. That choice still holds when the cloud comes back, until this is called again.
    store("save_to_local_docs", !(isCloudAvailable() && saveToCloud), false);
}
bool Settings::presentingCloudLibrary() { return isCloudAvailable() && !flag("display_local_docs"); }
void Settings::setPresentingCloudLibrary(bool presenting) {
    store("display_local_docs", !(isCloudAvailable() && presenting), false);
}

int Settings::exportFileFormat() {
    // An absent value equals neither text, so it falls through to 1 like an unknown one.
    auto format = defaults().stringForKey("fileformat");
    if (format == "jpg") return 2;
    if (format == "txt") return 3;
    return 1;
}

void Settings::setExportFileFormat(int format) {
    // Any number other than 2 and 3 is written as "pdf", so the reader gives back 1 for it. The
    // length unit below works the same way, with "in" and 0 as the fallback.
    store("fileformat", std::string(format == 2 ? "jpg" : format == 3 ? "txt" : "pdf"), false);
}

int Settings::lengthUnit() {
    auto unit = defaults().stringForKey("lengthunit");
    if (unit == "cm") return 1;
    if (unit == "px") return 2;
    return 0;
}

void Settings::setLengthUnit(int unit) {
    store("lengthunit", std::string(unit == 1 ? "cm" : unit == 2 ? "px" : "in"), false);
}

std::string Settings::uniqueAppIdentifier() {
    // Test and replacement happen in one update, so two threads asking for the first time get the
    // same identifier. A UUID's text is 36 characters: 32 digits and 4 hyphens.
    Value stored = defaults().update("app_uid", [](Value& value) {
        if (!value.string() || value.string()->size() != 36) value = platform::makeUUIDString();
    });
    defaults().synchronize();
    // The update leaves a string in either case, so there is something to dereference.
    return *stored.string();
}

std::string Settings::currentFolivanVersion() { return platform::Bundle::shortVersionString(); }
std::optional<std::string> Settings::storedFolivanVersion() {
    return defaults().stringForKey("folivan_version");
}
void Settings::storeFolivanVersion(const std::string& version) { store("folivan_version", version, true); }

std::int64_t Settings::scanCount() { return defaults().integerForKey(scanCountKey); }

void Settings::incrementScanCount() {
    // The update returns the value after the increment, so each caller sees its own count even
    // when several scans finish together.
    Value count =
        defaults().update(scanCountKey, [](Value& value) { value = Value(value.integerValue() + 1); });
    // Only the caller whose increment made it 50 sends the feedback.
    if (count.integerValue() == feedbackScanCount) submitDiagnosticData();
    defaults().synchronize();
}

// The counters go with the count, so the next feedback covers only what happened since. The flags
// of the rating prompt are left alone, and a reset does not bring the prompt back.
void Settings::resetScanCount() {
    defaults().set(scanCountKey, 0);
    defaults().remove(usageCountKey);
}

void Settings::incrementStatsCounter(const std::string& name) {
    defaults().update(usageCountKey, [&](Value& value) {
        // Works on a copy that replaces the stored value at the end. Anything that is not a
        // dictionary is dropped and counting starts afresh.
        platform::Dictionary counters = value.dictionary() ? *value.dictionary() : platform::Dictionary();
        counters[name] = Value(counters[name].integerValue() + 1);
        value = Value(std::move(counters));
    });
    defaults().synchronize();
}

void Settings::submitDiagnosticData() {
    Value counters = defaults().object(usageCountKey);
    // With no counters recorded the feedback still goes out, with "(null)" as its text.
    std::string text = counters.isNull() ? "(null)" : counters.description();
    KES_LOG("Submitting diagnostics: %@", text);
    platform::DiagnosticsClient::shared().submitFeedback(text);
}

// Asking uses the prompt up, because the flag is stored before the answer is returned; call it
// only when the prompt can really be shown.
bool Settings::shouldPromptForRating() {
    if (!isNewUser()) return false;
    bool shown10 = flag("folivan_rating_shown_10");
    bool shown30 = flag("folivan_rating_shown_30");
    std::int64_t n = scanCount();
    bool answer = false;
    // Asked at every scan, it says yes at 11, no from 12 to 30, and yes again at 31. If it is
    // first asked at 35, both flags are set at once and there is a single yes.
    if (n >= 11) {
        if (!shown10) {
            store("folivan_rating_shown_10", true, false);
            answer = true;
        }
        if (n >= 31 && !shown30) {
            store("folivan_rating_shown_30", true, false);
            answer = true;
        }
    }
    return answer;
}

// iCloud counts as available when the app has a ubiquity container path.
bool Settings::isCloudAvailable() { return platform::Sandbox::ubiquityContainerPath().has_value(); }
bool Settings::isEvernoteEnabled() { return platform::EvernoteSession::shared().isAuthenticated(); }
bool Settings::isDropboxEnabled() { return platform::DropboxSession::shared().isLinked(); }
bool Settings::isGoogleDriveEnabled() { return flag("google_drive_is_enabled"); }
void Settings::setIsGoogleDriveEnabled(bool enabled) { store("google_drive_is_enabled", enabled, false); }
bool Settings::isWebDavEnabled() { return flag("webdav_is_enabled"); }
void Settings::setIsWebDAVEnabled(bool enabled) { store("webdav_is_enabled", enabled, false); }

bool Settings::isNewUser() { return flag("is_new_user"); }
void Settings::setIsNewUser(bool isNew) { store("is_new_user", isNew, false); }
bool Settings::isUpdatedUser() { return flag("is_update_user"); }
void Settings::setIsUpdatedUser(bool isUpdated) { store("is_update_user", isUpdated, false); }

std::int64_t Settings::storedPresetSegmentIndex() {
    return defaults().integerForKey("stored_preset_segment_index");
}
// The library's choices are stored as the user taps them: the write goes to the disk without the tap
// waiting for it, which on a busy disk took a tenth of a second and more.
void Settings::setStoredPresetSegmentIndex(std::int64_t index) {
    defaults().set("stored_preset_segment_index", Value(static_cast<long long>(index)));
    defaults().synchronizeInBackground();
}
std::int64_t Settings::storedSortingMode() { return defaults().integerForKey("stored_sorting_mode"); }
void Settings::setStoredSortingMode(std::int64_t mode) {
    defaults().set("stored_sorting_mode", Value(static_cast<long long>(mode)));
    defaults().synchronizeInBackground();
}

std::optional<platform::Data> Settings::uploadTargets() { return defaults().dataForKey("upload_targets"); }
// Flushed before returning, as are the preset targets below, unlike the single category's archive
// above.
void Settings::storeUploadTargets(const platform::Data& archive) {
    store("upload_targets", Value(archive), true);
}
std::optional<platform::Data> Settings::presetTargets() { return defaults().dataForKey("preset_targets"); }
void Settings::storePresetTargets(const platform::Data& archive) {
    store("preset_targets", Value(archive), true);
}

}  // namespace folivan

/*
 * Holds the state that categories share and moves four of the processing choices between memory
 * and a property list on disk. A kind such as ReceiptPreset calls initBase, then setNames, then
 * loadOrSaveDefaults; the order matters because the counter name becomes the settings file's name.
 * Sizes added through addPhysicalSize feed ratioIndex, on which the base supportsRatio relies,
 * while waitStableRatio keeps a separate frame history in each instance.
 */
#include "storage/PresetBase.h"

#include <cmath>

#include "core/Log.h"
#include "core/Settings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "storage/UploadTarget.h"

namespace folivan {

PresetBase::PresetBase() { initBase(); }

// Emptying both size lists lets initPreset run again on the same object, as
// ReceiptPreset::initWithRatio does, without piling up duplicate sizes. The ratio history and
// frame counter of waitStableRatio are not reset here.
void PresetBase::initBase() {
    setNames("ERROR", "ERRORS", "error");
    m_applySettings = true;
    m_crop = 1;
    m_color = false;
    m_whiten = 0;
    m_sharpen = true;
    m_automatic = false;
    m_physicalSize = {};
    m_allPhysicalSizes.clear();
    m_allPhysicalSizeNames.clear();
}

bool PresetBase::isUsableRatio(float ratio) { return std::isfinite(ratio) && ratio > 0; }

void PresetBase::setNames(const std::string& titleKey, const std::string& pluralKey,
                          const std::string& counterName) {
    m_title = platform::localized(titleKey);
    m_pluralName = platform::localized(pluralKey);
    m_counterName = counterName;
}

std::shared_ptr<PresetBase> PresetBase::initWithRatio(float, bool) { return shared_from_this(); }

bool PresetBase::supportsRatio(float ratio, bool) { return ratioIndex(ratio) != -1; }

std::shared_ptr<PresetBase> PresetBase::detectPresetFromAspectRatio(float, int, bool) { return nullptr; }

std::shared_ptr<UploadTarget> PresetBase::automaticTarget() const {
    auto archive = Settings::automaticTargetArchive(uuid());
    if (!archive) return nullptr;
    return platform::KeyedUnarchiver::unarchive<UploadTarget>(*archive);
}

void PresetBase::setAutomaticTarget(const std::shared_ptr<UploadTarget>& target) {
    Settings::setAutomaticTargetArchive(platform::KeyedArchiver::archivedData(target), uuid());
}

std::string PresetBase::getSavePath() const {
    std::string folder = platform::Sandbox::documentsPath() + "/optionsSettings";
    if (!platform::makeDirectories(folder)) platform::Console::write("Create directory error: " + folder);
    return folder + "/" + m_counterName;
}

bool PresetBase::load() {
    std::string path = getSavePath();
    KES_LOG("load path: %@", path);
    auto stored = platform::PropertyList::read(path);
    // Returning before any field is assigned keeps the current choices intact and tells
    // loadOrSaveDefaults to use its defaults.
    if (!stored || !stored->isDictionary()) return false;
    m_crop = static_cast<std::int32_t>((*stored)["crop"].integerValue());
    m_color = (*stored)["color"].boolValue();
    m_whiten = static_cast<std::int32_t>((*stored)["whiten"].integerValue());
    m_sharpen = (*stored)["sharpen"].boolValue();
    return true;
}

void PresetBase::save() {
    platform::Value settings(platform::Dictionary{
        { "crop", m_crop }, { "color", m_color }, { "sharpen", m_sharpen }, { "whiten", m_whiten } });
    std::string path = getSavePath();
    KES_LOG("save path: %@", path);
    platform::PropertyList::write(settings, path, platform::PropertyList::Format::XML);
}

void PresetBase::loadOrSaveDefaults(std::int32_t crop, bool color, std::int32_t whiten, bool sharpen) {
    if (load()) return;
    m_crop = crop;
    m_color = color;
    m_whiten = whiten;
    m_sharpen = sharpen;
    save();
}

void PresetBase::addPhysicalSize(PhysicalSize size, const std::string& name) {
    m_allPhysicalSizes.push_back(size);
    m_allPhysicalSizeNames.push_back(name);
}

// The tolerance is absolute and strict: for 210 x 297 paper (0.7071) a ratio of 0.70 matches and
// 0.69 does not. NaN compares false, so it matches no size.
bool PresetBase::matchRatio(float ratio, float other) { return std::fabs(ratio - other) < 0.01f; }

bool PresetBase::matchRatio(float ratio, PhysicalSize size) {
    return matchRatio(ratio, size.width / size.height);
}

int PresetBase::ratioIndex(float ratio) const {
    for (size_t i = 0; i < m_allPhysicalSizes.size(); ++i) {
        if (matchRatio(ratio, m_allPhysicalSizes[i])) return static_cast<int>(i);
    }
    return -1;
}

void PresetBase::scaleToFit(PhysicalSize size, float ratio) {
    if (!isUsableRatio(ratio)) return;
    // Both sides get the same factor, so the proportions stay and only the scale changes, never
    // upwards. For 210 x 297 and ratio 0.5, d is about 1.414 and the result is about 148.5 x 210.
    float d = (size.width / size.height) / ratio;
    if (d < 1) {
        size = { size.width * d, size.height * d };
    } else if (d > 1) {
        size = { size.width / d, size.height / d };
    }
    m_physicalSize = size;
}

bool PresetBase::waitStableRatio(float ratio, int orientation, float ratioTreshold, float delayDuration) {
    auto orientationValue = static_cast<float>(orientation);
    // Each frame is compared with the one before, not with the first of the run, so a slow drift
    // below the threshold does not restart the count. A last ratio of 0 means there is nothing to
    // compare with yet.
    bool changed = orientationValue != m_lastOrientation ||
                   (m_lastRatio != 0 && std::fabs(ratio - m_lastRatio) > ratioTreshold);
    m_lastRatio = ratio;
    m_lastOrientation = orientationValue;
    if (changed) {
        m_frameCounter = 0;
        return false;
    }
    ++m_frameCounter;
    // With a delay of 0.5 s the limit is 12.5, so the 13th unchanged frame in a row is the first
    // to answer true.
    return static_cast<double>(m_frameCounter) >= static_cast<double>(delayDuration) * 25.0;
}

}  // namespace folivan

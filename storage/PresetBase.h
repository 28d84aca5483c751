#pragma once
// A document category (a preset): its identity, names, the processing choices the camera applies when it
// becomes current (kept per category in Documents/optionsSettings/<counterName>), the paper size new pages
// get and the paper sizes by which it recognises a page from its aspect ratio. Each kind derives from this
// base. Instances are cheap values made by PresetManager; one instance is used from one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace folivan {

class UploadTarget;

// Width and height in millimetres.
struct PhysicalSize {
    float width { 0 };
    float height { 0 };
    bool operator==(const PhysicalSize&) const = default;
};

class PresetBase : public std::enable_shared_from_this<PresetBase> {
public:
    virtual ~PresetBase() = default;

    // A new category of that kind, initialised with initPreset().
    template <class Kind>
    static std::shared_ptr<Kind> make() {
        auto preset = std::make_shared<Kind>();
        preset->initPreset();
        return preset;
    }

    // The kind's names, choices and paper sizes; choices from its settings file, or its defaults (then saved).
    virtual void initPreset() = 0;
    // Reshapes this category for a recognised page of that ratio; answers this category.
    virtual std::shared_ptr<PresetBase> initWithRatio(float ratio, bool inLandscape);
    virtual bool supportsRatio(float ratio, bool inLandscape);
    // A category to switch to for a page of this width / height ratio, or nothing; orientation is the
    // screen's interface orientation, 3 and 4 being the landscape ones.
    virtual std::shared_ptr<PresetBase> detectPresetFromAspectRatio(float ratio, int orientation, bool forceDetectFromSingleFrame);
    virtual std::string uuid() const = 0;

    const std::string& title() const { return m_title; }
    const std::string& pluralName() const { return m_pluralName; }
    const std::string& counterName() const { return m_counterName; }
    PhysicalSize physicalSize() const { return m_physicalSize; }
    void setPhysicalSize(PhysicalSize size) { m_physicalSize = size; }
    bool applySettings() const { return m_applySettings; }
    void setApplySettings(bool apply) { m_applySettings = apply; }
    // 0 off, 1 manual, 2 automatic.
    std::int32_t crop() const { return m_crop; }
    void setCrop(std::int32_t crop) { m_crop = crop; }
    bool color() const { return m_color; }
    void setColor(bool color) { m_color = color; }
    // 0 off, 1 light, 2 adaptive.
    std::int32_t whiten() const { return m_whiten; }
    void setWhiten(std::int32_t whiten) { m_whiten = whiten; }
    bool sharpen() const { return m_sharpen; }
    void setSharpen(bool sharpen) { m_sharpen = sharpen; }
    bool automatic() const { return m_automatic; }
    void setAutomatic(bool automatic) { m_automatic = automatic; }
    const std::vector<PhysicalSize>& allPhysicalSizes() const { return m_allPhysicalSizes; }
    const std::vector<std::string>& allPhysicalSizeNames() const { return m_allPhysicalSizeNames; }

    std::shared_ptr<UploadTarget> automaticTarget() const;
    void setAutomaticTarget(const std::shared_ptr<UploadTarget>& target);

    bool load();
    void save();
    std::string getSavePath() const;

    void addPhysicalSize(PhysicalSize size, const std::string& name);
    static bool matchRatio(float ratio, float other);
    static bool matchRatio(float ratio, PhysicalSize size);
    // The first paper size whose width / height matches, or -1.
    int ratioIndex(float ratio) const;
    // The A4-proportioned size whose scale follows the ratio.
    void scaleToFit(PhysicalSize size, float ratio);
    // Called every camera frame: whether the ratio and orientation have held for delayDuration seconds of
    // frames (25 a second).
    bool waitStableRatio(float ratio, int orientation, float ratioTreshold, float delayDuration);

    std::string description() const { return "<" + m_counterName + " " + m_title + ">"; }

    // A ratio that can be measured at all: finite and above 0. Anything else detects nothing.
    static bool isUsableRatio(float ratio);

protected:
    PresetBase();
    // The base names and choices, and no paper sizes: where every kind's initPreset starts.
    void initBase();
    void setNames(const std::string& titleKey, const std::string& pluralKey, const std::string& counterName);
    void setTitle(std::string title) { m_title = std::move(title); }
    // Loads the settings file, or takes the given defaults and saves them.
    void loadOrSaveDefaults(std::int32_t crop, bool color, std::int32_t whiten, bool sharpen);

private:
    float m_lastRatio { 0 };
    float m_lastOrientation { 0 };
    std::int32_t m_frameCounter { 0 };
    std::vector<PhysicalSize> m_allPhysicalSizes;
    std::vector<std::string> m_allPhysicalSizeNames;
    bool m_applySettings { true };
    bool m_color { false };
    bool m_sharpen { true };
    bool m_automatic { false };
    std::string m_title;
    std::string m_pluralName;
    std::string m_counterName;
    std::int32_t m_crop { 1 };
    std::int32_t m_whiten { 0 };
    PhysicalSize m_physicalSize;
};

}  // namespace folivan

/*
 * Builds plain screens in place of the library and settings screens and writes down, in one shared
 * list, what is asked of them. A test passes neighbours() to the camera, drives it, then compares
 * calls() with the expected order. The list outlives a single test, so clearCalls() has to run
 * before a test that compares it.
 */
#include "tests/app/CameraStandIns.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "storage/PresetBase.h"

namespace folivan {

namespace {

// Guards g_calls, which is shared by the whole process.
std::mutex g_callsMutex;
std::vector<std::string> g_calls;

void record(std::string call) {
    std::lock_guard lock(g_callsMutex);
    g_calls.push_back(std::move(call));
}

std::shared_ptr<platform::ViewController> titledScreen(const std::string& title) {
    auto screen = std::make_shared<platform::ViewController>();
    screen->setTitle(platform::localized(title));
    auto note = std::make_shared<platform::Label>(platform::Rect(20, 80, 280, 60));
    note->setText(platform::localized("Not available yet"));
    note->setTextColor(platform::Color::white());
    screen->view()->setBackgroundColor(platform::Color::black());
    screen->view()->addSubview(note);
    return screen;
}

class LibraryStandIn : public CameraLibraryScreen {
public:
    LibraryStandIn() { record("DocumentLibraryViewController init"); }
    std::shared_ptr<platform::ViewController> viewController() override {
        // Made on first request and kept, so repeated calls return the same screen; creating it
        // records nothing.
        if (!m_screen) m_screen = titledScreen("Documents");
        return m_screen;
    }
    void setCameraPicker(const std::weak_ptr<StillCameraPicker>&) override { record("setCameraPicker"); }
    void setPreset(const std::shared_ptr<PresetBase>& preset) override {
        // A null preset is recorded as "setPreset nil", any other by its counter name.
        record("setPreset " + (preset ? preset->counterName() : std::string("nil")));
    }
    void setPresentDocumentUUID(const std::optional<std::string>& uuid) override {
        record("setPresentDocumentUUID " + uuid.value_or("nil"));
    }

private:
    std::shared_ptr<platform::ViewController> m_screen;
};

}  // namespace

CameraNeighbours CameraStandIns::neighbours() {
    CameraNeighbours neighbours;
    neighbours.makeDocumentLibrary = [] { return std::make_shared<LibraryStandIn>(); };
    neighbours.makeSettings = [] {
        record("SettingsViewController init");
        return titledScreen("Settings");
    };
    return neighbours;
}

std::vector<std::string> CameraStandIns::calls() {
    std::lock_guard lock(g_callsMutex);
    // The copy is made under the lock, so the caller can compare it while further calls are
    // recorded.
    return g_calls;
}

void CameraStandIns::clearCalls() {
    std::lock_guard lock(g_callsMutex);
    g_calls.clear();
}

}  // namespace folivan

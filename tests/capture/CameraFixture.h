#pragma once
// The camera screen as the application shows it: root of a navigation controller in a phone-sized key
// window, on virtual time, with a camera whose frames and stills the test hands over, a steady device,
// a ready local store and neighbours that record what the screen asks of them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/StillCameraPicker.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/media/ScriptedFrameSource.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/Window.h"
#include "storage/DocumentStore.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {

// What the camera asked of the library, settings and page viewer stand-ins.
struct NeighbourCalls {
    std::vector<std::string> calls;
    int processorJobs{ 0 };
    int uploaderJobs{ 0 };
};

class CameraFixture : public TestSandbox {
protected:
    void SetUp() override;
    void TearDown() override;

    // A phone (or tablet) of that screen size and system version, set before the screen is made.
    void useDevice(platform::DeviceProfile::Idiom idiom, double width, double height,
                   const std::string& systemVersion = "4.1");
    // Makes the screen and shows it as the navigation controller's root.
    void showCamera();
    static void settle(double seconds = 0.05);
    // Turns the main loop until the predicate holds or that much real time passed: background threads
    // work in real time while the loop's virtual clock runs ahead.
    static bool waitFor(const std::function<bool()>& predicate, double timeout = 30);
    // Samples of a device at rest until the shake detector reads it as steady.
    static void holdSteady();
    // Asks for a picture once the camera has finished with the one before.
    void startPicture();
    // Forces a picture of a page with these tracked corners and waits for the question.
    void shootPage(bool waitForDialog = true);
    static int linesContaining(const std::string& text);
    std::shared_ptr<Document> documentFor(const std::optional<std::string>& uuid) const;
    // In a category that crops by hand: a forced picture of a page on dark ground; answers once the crop
    // editor shows it. The camera's stills are stored lying across and tagged to show upright: shown,
    // this one is 480 x 640 with the page at (80, 100)-(400, 540).
    void shootIntoTheEditor();
    // A still of a plain page in the scripted camera's queue.
    void queueStill(int width = 480, int height = 640);

    platform::DeviceProfile m_savedProfile;
    std::shared_ptr<platform::ScriptedFrameSource> m_source;
    std::shared_ptr<platform::CaptureDevice> m_device;
    std::shared_ptr<DocumentStore> m_store;
    std::shared_ptr<NeighbourCalls> m_neighbours{ std::make_shared<NeighbourCalls>() };
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<platform::TouchInjector> m_finger;
    std::shared_ptr<StillCameraPicker> m_picker;
    std::shared_ptr<platform::NavigationController> m_navigation;
};

}  // namespace folivan::testing

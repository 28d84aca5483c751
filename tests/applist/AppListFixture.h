#pragma once
// The app list's tests: a sandbox whose configuration points the service at a loopback HTTP server and
// the store domain at ".store.example", a key window on a phone (or tablet) profile, captured console
// lines and a recorder in place of the desktop launcher. Runs on real time: replies come from the
// server's threads to workers.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {

class AppListFixture : public TestSandbox {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the key window for a device of that idiom (a phone's screen height may be given), with a
    // navigation controller over a plain screen.
    void makeWindow(platform::DeviceProfile::Idiom idiom, double phoneHeight = 568);
    // Turns the main loop until the predicate holds (at most timeout seconds).
    static bool waitFor(const std::function<bool()>& predicate, double timeout = 10);
    // Lets animations and queued blocks finish.
    static void settle();

    // The alert shown in the key window, if any.
    platform::AlertView* shownAlert() const;
    // A PNG of a picture of one colour.
    static std::string pngBytes(int width, int height, double red, double green, double blue);
    // One entry of the list as JSON, with an icon and banner named after it.
    static std::string entryJSON(const std::string& name, const std::string& platform,
                                 const std::string& link = "");
    // Serves an icon and a banner for the entry named name.
    void serveImages(const std::string& name);
    static platform::Dictionary dictionaryFrom(const std::string& json);

    LoopbackHttpServer m_server;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::ViewController> m_home;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::vector<std::string> m_opened;
    platform::DeviceProfile m_savedProfile;
};

}  // namespace folivan::testing

/*
 * Builds the surroundings in which the app list's tests run and puts the process back afterwards.
 * SetUp writes the configuration that names the loopback server, records launched addresses in
 * m_opened and makes a phone window; a test may call makeWindow again for another device. The
 * device profile and the launcher's recorder are process-wide, so TearDown restores the one and
 * clears the other. The remaining helpers wait on the main run loop or produce the JSON and images
 * that the server hands out.
 */
#include "tests/applist/AppListFixture.h"

#include <cmath>

#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/PngCodec.h"
#include "platform/net/JsonReader.h"
#include "platform/services/Launcher.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"

namespace folivan::testing {
namespace {

// The screen under the app list, turning as a tablet's screens do.
class HomeScreen : public platform::ViewController {
public:
    // Agrees to every orientation, so that this screen never holds back a turn that a test asks
    // for.
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
};

}  // namespace

void AppListFixture::SetUp() {
    TestSandbox::SetUp();
    // Saved before makeWindow replaces it. makeWindow also starts from this copy, so a second call
    // does not inherit the first one's idiom or size.
    m_savedProfile = platform::DeviceProfile::current();
    platform::Dictionary configuration{ { "app_list_url", platform::Value(m_server.baseURL()) },
                                        { "app_store_domain", platform::Value(".store.example") } };
    ASSERT_TRUE(platform::PropertyList::write(platform::Value(configuration),
                                              platform::Sandbox::configurationPath()));
    platform::ConsoleCapture::start();
    // The recorder captures this fixture, so it must be cleared in TearDown before the fixture is
    // destroyed.
    platform::Launcher::setRecorder([this](const std::string& target) { m_opened.push_back(target); });
    makeWindow(platform::DeviceProfile::Idiom::Phone);
}

void AppListFixture::TearDown() {
    // Turned back while the window still exists, and settled before the screens are released.
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
    settle();
    platform::Launcher::setRecorder({});
    m_navigation.reset();
    m_home.reset();
    m_window.reset();
    platform::DeviceProfile::setCurrent(m_savedProfile);
    TestSandbox::TearDown();
}

void AppListFixture::makeWindow(platform::DeviceProfile::Idiom idiom, double phoneHeight) {
    platform::DeviceProfile profile = m_savedProfile;
    profile.idiom = idiom;
    bool tablet = idiom == platform::DeviceProfile::Idiom::Tablet;
    // The height applies to phones alone: a tablet is 768 by 1024 whatever phoneHeight says, while
    // a phone given 480 is 320 by 480.
    profile.screenSize = tablet ? std::pair{ 768.0, 1024.0 } : std::pair{ 320.0, phoneHeight };
    platform::DeviceProfile::setCurrent(profile);
    m_home = std::make_shared<HomeScreen>();
    m_navigation = std::make_shared<platform::NavigationController>(m_home);
    m_window = std::make_shared<platform::Window>(
        platform::Rect(0, 0, profile.screenSize->first, profile.screenSize->second));
    m_window->setRootViewController(m_navigation);
    m_window->makeKeyAndVisible();
    settle();
}

bool AppListFixture::waitFor(const std::function<bool()>& predicate, double timeout) {
    return platform::RunLoop::main().runUntil(predicate, timeout);
}

void AppListFixture::settle() {
    waitFor([] { return platform::Animation::runningCount() == 0; }, 10);
    platform::RunLoop::main().runFor(0.05);
}

// Returns the first alert found in the window's tree, or null. The pointer does not own the alert,
// so ask again after turning the loop instead of keeping it.
platform::AlertView* AppListFixture::shownAlert() const {
    auto alerts = m_window->descendantsOfType<platform::AlertView>();
    return alerts.empty() ? nullptr : alerts.front().get();
}

std::string AppListFixture::pngBytes(int width, int height, double red, double green, double blue) {
    platform::Bitmap bitmap = platform::Bitmap::allocate(width, height, true);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by bytesPerRow, which may be more than 4 * width. The cast makes the
        // product a size_t rather than an int.
        std::uint8_t* row = bitmap.mutablePixels() + static_cast<size_t>(y) * bitmap.bytesPerRow();
        for (int x = 0; x < width; ++x) {
            // A soft diagonal shade, so a picture of it shows where the image lies.
            double shade = 0.75 + 0.25 * (static_cast<double>(x + y) / (width + height));
            // The shade runs from 0.75 at the top left to just under 1 at the bottom right. For a
            // 100 by 100 image with red 0.9, the first pixel gets 255 * 0.9 * 0.75 = 172 and the
            // last, with shade 0.9975, gets 229.
            row[4 * x + 0] = static_cast<std::uint8_t>(std::lround(255 * red * shade));
            row[4 * x + 1] = static_cast<std::uint8_t>(std::lround(255 * green * shade));
            row[4 * x + 2] = static_cast<std::uint8_t>(std::lround(255 * blue * shade));
            row[4 * x + 3] = 255;
        }
    }
    auto encoded = platform::PngCodec::encode(platform::Image(std::move(bitmap)));
    return encoded ? std::string(encoded->begin(), encoded->end()) : std::string();
}

// The arguments are pasted in unescaped, so they must not contain quotes or backslashes. The name
// "A" yields "icon-A.png" and "banner-A.png", the paths under which serveImages("A") puts its
// pictures.
std::string AppListFixture::entryJSON(const std::string& name, const std::string& platform,
                                      const std::string& link) {
    return R"({"app_id":"id-)" + name + R"(","name":")" + name + R"(","platform":")" + platform +
           R"(","icon":"icon-)" + name + R"(.png","banner":"banner-)" + name +
           R"(.png","price":"0.99","currency":"EUR","description":"The )" + name +
           R"( application.","link":")" + link + R"("})";
}

void AppListFixture::serveImages(const std::string& name) {
    m_server.setReply("/icon-" + name + ".png", { 200, pngBytes(100, 100, 0.9, 0.4, 0.1), "image/png" });
    m_server.setReply("/banner-" + name + ".png", { 200, pngBytes(320, 160, 0.2, 0.5, 0.8), "image/png" });
}

// Gives an empty dictionary both for text that cannot be read and for JSON that is not an object,
// such as "[]", so a test cannot tell these apart from "{}".
platform::Dictionary AppListFixture::dictionaryFrom(const std::string& json) {
    auto value = platform::JsonReader::read(platform::Data(json.begin(), json.end()), 32);
    return value && value->dictionary() ? *value->dictionary() : platform::Dictionary{};
}

}  // namespace folivan::testing

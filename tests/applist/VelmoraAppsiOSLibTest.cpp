/*
 * Runs the whole app list screen against the fixture's local server: a test sets the replies,
 * presents the screen and checks the rows, alert or pictures that result. show() carries the
 * common path and waits for rows or an alert, so the reply has to be set before it is called. The
 * screen keeps the parsed entries in applications() and the visible rows in shownApplications(),
 * which ends with the "All applications" row until that is tapped. A list that parsed is also put
 * in the shared URL cache, so a good load earlier in a test changes how a later failure ends.
 * Tablet tests call makeWindow() before show(), because the screen is presented differently there.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "applist/VelmoraAppsiOSLib.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/URLCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/applist/AppListFixture.h"

namespace folivan {
namespace {

const char* listPath = "/api/v1/apps/";

class VelmoraAppsiOSLibTest : public testing::AppListFixture {
protected:
    void TearDown() override {
        // The screen is released before the base fixture tears down, so this test's reference does
        // not keep it alive past that point.
        m_screen.reset();
        AppListFixture::TearDown();
    }

    void serveList(const std::string& body, int status = 200, double delay = 0) {
        m_server.setReply(listPath, { status, body, "application/json", delay });
    }
    // Joins entries that are already JSON text, without checking them, so a test can slip in
    // something that is not an object. An empty vector gives "[]".
    static std::string listOf(const std::vector<std::string>& entries) {
        std::string body = "[";
        for (size_t i = 0; i < entries.size(); ++i) body += (i ? "," : "") + entries[i];
        return body + "]";
    }
    // Fills the cache without a successful download. The key has to be the same text the screen
    // looks up, which is why it comes from listURL().
    void cacheList(const std::string& body) {
        platform::URLCache::shared().store(VelmoraAppsiOSLib::listURL()->string(),
                                           platform::Data(body.begin(), body.end()));
    }

    // Shows the screen as the library's "More" button does and waits for the list or an alert.
    void show() {
        // Each call makes a new screen, so a second show() in a test starts without rows from the
        // first.
        m_screen = std::make_shared<VelmoraAppsiOSLib>();
        m_screen->setNavigationBarStyle(platform::BarStyle::Black);
        m_screen->setBackgroundImageIphonePortrait("background-iphone5");
        m_screen->setBackgroundImageIphoneLandscape("background-iphone5");
        m_screen->setBackgroundImageIpadPortrait("ipad-bg-portrait@2x");
        m_screen->setBackgroundImageIpadLandscape("ipad-bg-landscape@2x");
        m_screen->present(*m_home);
        // Waiting for rows alone would time out on a failed load, which shows an alert and no
        // rows. A failed ASSERT leaves only this helper and not the test that called it.
        ASSERT_TRUE(waitFor([&] { return !m_screen->shownApplications().empty() || shownAlert(); }));
        settle();
    }

    // The rows are of two kinds: entries, which are listed by name, and the plain "All
    // applications" cell, which is listed by its label. A "?" marks an entry without a name.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> names;
        for (const auto& cell : m_screen->shownApplications()) {
            auto entry = std::dynamic_pointer_cast<VelmoraAppListEntry>(cell);
            names.push_back(entry ? entry->name().value_or("?") : cell->textLabel()->text());
        }
        return names;
    }

    void tapAllApplications() {
        auto* table = m_screen->table();
        // Every row is in a section of its own, so the last section holds the "All applications"
        // row.
        int last = table->numberOfSections() - 1;
        // The table has a cell only for rows in view. The row is scrolled there without animation
        // and laid out first, or cellForRow() could return null.
        table->scrollToRow({ last, 0 }, platform::TableView::ScrollPosition::Bottom, false);
        table->layoutIfNeeded();
        platform::TableViewCell* cell = table->cellForRow({ last, 0 });
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->textLabel()->text(), "All applications");
        ASSERT_TRUE(m_finger().tap(*cell));
        settle();
    }
    platform::TouchInjector& m_finger() {
        // The injector is tied to the window that exists at the first tap, so makeWindow() has to
        // come before any use of it.
        if (!m_touch) m_touch = std::make_unique<platform::TouchInjector>(*m_window);
        return *m_touch;
    }

    std::shared_ptr<VelmoraAppsiOSLib> m_screen;
    std::unique_ptr<platform::TouchInjector> m_touch;
};

TEST_F(VelmoraAppsiOSLibTest, ShowsThisPlatformsEntriesThenAllApplicationsWhichAddsTheOthersScrolledToThem) {
    // Four of the five elements are objects and are kept; the string is skipped without spoiling
    // the rest. "ios" and "iOS" both count as this platform.
    serveList(listOf({ entryJSON("Scan", "ios"), entryJSON("Droid", "android"), entryJSON("Notes", "iOS"),
                       entryJSON("Web", "web"), R"("not an object")" }));
    show();
    EXPECT_EQ(m_screen->title(), "More Great Apps");
    EXPECT_EQ(m_navigation->topViewController(), m_screen) << "pushed on a phone";
    EXPECT_EQ(m_screen->navigationBar(), nullptr) << "no bar of its own on a phone";
    EXPECT_EQ(m_screen->applications().size(), 4u);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{ "Scan", "Notes", "All applications" }));
    auto seen = m_server.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().path, listPath);
    EXPECT_EQ(seen.front().headers["x-application"], "ios:org.folivan.Folivan");
    // Sections 0 and 1 hold Scan and Notes, so the extra row is in section 2.
    m_screen->table()->scrollToRow({ 2, 0 }, platform::TableView::ScrollPosition::Bottom, false);
    ASSERT_NE(m_screen->table()->cellForRow({ 2, 0 }), nullptr);
    EXPECT_EQ(m_screen->table()->cellForRow({ 2, 0 })->detailTextLabel()->text(),
              "Display applications for other devices");

    tapAllApplications();
    // The other platforms' entries follow in the order of the list, and the row that asked for
    // them is gone.
    EXPECT_EQ(shownNames(), (std::vector<std::string>{ "Scan", "Notes", "Droid", "Web" }));
    // The scroll is animated: the wait sees it begin, and settle() lets it finish before the
    // offset is compared.
    ASSERT_TRUE(waitFor([&] { return m_screen->table()->contentOffset().y > 0; }));
    settle();
    auto* table = m_screen->table();
    // Droid has taken over section 2, the place of the tapped row. It can reach the top only if
    // enough content lies below it, so the expected offset is capped at the furthest the table can
    // scroll.
    double expected = std::min(table->rectForRow({ 2, 0 }).y(), table->maximumContentOffset().y);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, expected) << "the first other entry at the top";
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "the row is deselected";
}

TEST_F(VelmoraAppsiOSLibTest, WithOnlyThisPlatformTheRowGoesWithoutScrolling) {
    serveList(listOf({ entryJSON("Scan", "ios") }));
    show();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{ "Scan", "All applications" }));
    // The row was in section 1, and once it is gone there is no section 1 to scroll to, so the
    // list has to stay at the top.
    tapAllApplications();
    settle();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{ "Scan" }));
    EXPECT_EQ(m_screen->table()->contentOffset().y, 0);
}

TEST_F(VelmoraAppsiOSLibTest, AnEmptyListShowsOnlyTheRow) {
    // An empty array is a valid list and not a failure, so the row appears and no alert does.
    serveList("[]");
    show();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{ "All applications" }));
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(VelmoraAppsiOSLibTest, ABadReplyFallsBackToTheLastGoodList) {
    // This first load is what puts the list in the cache for the second one to fall back on.
    serveList(listOf({ entryJSON("Cached", "ios") }));
    show();
    m_screen->navigationController()->popViewController(false);
    settle();

    // The reply is valid JSON with status 200, but its top level is an object and not an array, so
    // it is handled as a parse error.
    serveList(R"({"apps":[]})");
    show();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{ "Cached", "All applications" }));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("MORE: Error when parsing JSON: "));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("MORE: Attempting to parse cached JSON"));
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(VelmoraAppsiOSLibTest, ABadReplyWithoutACachedListShowsTheError) {
    // The second body opens 100000 arrays and closes none. A parser that recurses without a depth
    // limit would run out of stack on it, and here it must end in the same alert as the first.
    for (const std::string& body : { std::string(R"({"apps":[]})"), std::string(100000, '[') }) {
        serveList(body);
        show();
        platform::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), "Failed to load application list");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
        EXPECT_TRUE(m_screen->shownApplications().empty());
        // The alert and the screen are cleared away so that the next round cannot mistake the old
        // alert for its own.
        alert->dismissWithClickedButtonIndex(0, false);
        m_screen->navigationController()->popViewController(false);
        settle();
    }
    EXPECT_FALSE(platform::URLCache::shared().cachedData(VelmoraAppsiOSLib::listURL()->string()))
        << "only a list that parsed is cached";
}

// Without a usable service address the alert names the configuration key, and says what is wrong with it.
TEST_F(VelmoraAppsiOSLibTest, WithoutAServiceAddressTheAlertNamesItsKey) {
    const struct {
        std::optional<std::string> url;
        std::string message;
    } cases[] = {
        { std::nullopt, "The app list service is not configured: configuration.plist needs app_list_url." },
        { "ftp://apps.example/",
          "The app list service is not configured: app_list_url in configuration.plist is not an http or "
          "https address." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("unset"));
        platform::Dictionary configuration;
        if (c.url) configuration["app_list_url"] = *c.url;
        // The configuration file is overwritten before the screen is shown, since the address has
        // to be missing or wrong by the time the list is loaded. With nullopt the dictionary stays
        // empty and the key is absent.
        ASSERT_TRUE(platform::PropertyList::write(platform::Value(configuration),
                                                  platform::Sandbox::configurationPath()));
        show();
        platform::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), c.message);
        alert->dismissWithClickedButtonIndex(0, false);
        m_screen->navigationController()->popViewController(false);
        settle();
    }
}

TEST_F(VelmoraAppsiOSLibTest, AFailedDownloadUsesTheCachedListOrShowsTheAlert) {
    // A failed download is reported differently from a list that does not parse: the alert has no
    // title, and its message is the error's description, empty for a bare HTTP status.
    serveList("down", 500);
    show();
    platform::AlertView* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "") << "an HTTP error status has no description";
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("MORE: failed to download json data: "));
    alert->dismissWithClickedButtonIndex(0, false);
    m_screen->navigationController()->popViewController(false);
    settle();

    // The server still answers 500, so the cached list is the only source the rows below can come
    // from.
    cacheList(listOf({ entryJSON("Cached", "ios") }));
    show();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{ "Cached", "All applications" }));
    EXPECT_TRUE(
        platform::ConsoleCapture::hasLineContaining("MORE: Using cached data since download failed."));
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(VelmoraAppsiOSLibTest, AnOversizeListIsRefused) {
    // Entries are added until the text has just passed the limit. With the closing bracket it is a
    // well-formed list, so its size is the reason it is refused.
    std::string huge = "[" + entryJSON("Big", "ios");
    while (huge.size() <= VelmoraAppsiOSLib::maxListBytes) huge += "," + entryJSON("Big", "ios");
    serveList(huge + "]");
    show();
    platform::AlertView* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "The server's reply is too large.");
    EXPECT_TRUE(m_screen->shownApplications().empty());
}

TEST_F(VelmoraAppsiOSLibTest, AtMostFiveHundredEntriesAreKept) {
    // Each entry is 33 bytes, so the whole list comes to 340001 bytes with its commas and
    // brackets. That is accepted as a download, and the limit on entries then cuts the list short
    // without refusing it.
    std::vector<std::string> many(10000, R"({"name":"N","platform":"android"})");
    serveList(listOf(many));
    show();
    EXPECT_EQ(m_screen->applications().size(), VelmoraAppsiOSLib::maxEntries);
    // All the kept entries are for android, so none of them is on display yet.
    EXPECT_EQ(shownNames(), (std::vector<std::string>{ "All applications" }));
}

TEST_F(VelmoraAppsiOSLibTest, NoMoreThanTwoDownloadsRunAtOnce) {
    std::vector<std::string> entries;
    for (const char* name : { "A", "B", "C" }) {
        entries.push_back(entryJSON(name, "ios"));
        // The delay keeps each request open long enough for others to overlap it. With instant
        // replies the downloads might never meet, and the limit would not be put to the test.
        m_server.setReply(std::string("/icon-") + name + ".png",
                          { 200, pngBytes(20, 20, 1, 0, 0), "image/png", 0.15 });
        m_server.setReply(std::string("/banner-") + name + ".png",
                          { 200, pngBytes(40, 20, 0, 0, 1), "image/png", 0.15 });
    }
    serveList(listOf(entries));
    show();
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(m_screen->applications().begin(), m_screen->applications().end(),
                           [](const auto& e) { return e->uiIcon()->image() && e->uiBanner()->image(); });
    }));
    // One request for the list and two for each of the three entries make seven.
    EXPECT_EQ(m_server.requests().size(), 7u);
    EXPECT_LE(m_server.maxConcurrentRequests(), 2);
}

TEST_F(VelmoraAppsiOSLibTest, AScreenThatIsGoneIsLeftAlone) {
    serveList(listOf({ entryJSON("Late", "ios") }), 200, 0.5);
    // show() is not used because it would wait for the list. The screen is held in a local pointer
    // so that the test can give up its own reference while the download is under way.
    auto screen = std::make_shared<VelmoraAppsiOSLib>();
    std::weak_ptr<VelmoraAppsiOSLib> weak = screen;
    screen->present(*m_home);
    // The request must have reached the server before the screen is popped, or there would be no
    // download in flight to outlive it.
    ASSERT_TRUE(waitFor([&] { return m_server.requestCount(listPath) == 1; }));
    m_navigation->popViewController(false);
    screen.reset();
    settle();
    // The pending download must not own the screen; a strong reference in its callback would keep
    // the screen alive here.
    EXPECT_TRUE(weak.expired());
    // The reply is held back for 0.5, so running for 0.8 lets it arrive after the screen is gone.
    // It must then neither crash nor raise an alert.
    platform::RunLoop::main().runFor(0.8);
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(VelmoraAppsiOSLibTest, OnATabletItIsAFormSheetWithItsOwnBarWhoseDoneDismissesIt) {
    makeWindow(platform::DeviceProfile::Idiom::Tablet);
    serveList("[]");
    show();
    EXPECT_TRUE(m_screen->isModalInPopover());
    EXPECT_EQ(m_home->presentedViewController(), m_screen.get());
    EXPECT_EQ(m_screen->view()->frame().size, (platform::Size{ 540, 620 }));
    platform::NavigationBar* bar = m_screen->navigationBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->frame(), (platform::Rect{ 0, 0, 540, 44 }));
    EXPECT_EQ(bar->barStyle(), platform::BarStyle::Black);
    // The list starts where the 44 point bar ends, so its first row is not covered.
    EXPECT_EQ(m_screen->table()->frame().y(), 44);
    auto done = m_screen->navigationItem().leftBarButtonItem();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->systemItem(), platform::BarButtonItem::SystemItem::Done);
    done->tap();
    settle();
    EXPECT_EQ(m_home->presentedViewController(), nullptr);
    // m_screen still owns the screen after it is dismissed, so its view can be asked whether it
    // has left the window.
    EXPECT_EQ(m_screen->view()->superview(), nullptr);
}

TEST_F(VelmoraAppsiOSLibTest, OnATabletATapOnTheDimmedAreaBesideTheSheetDismissesIt) {
    makeWindow(platform::DeviceProfile::Idiom::Tablet);
    serveList("[]");
    show();
    // The frame is copied while the sheet is up, because the later taps are placed by it after the
    // sheet has been dismissed.
    const platform::Rect sheet = m_screen->view()->frame();
    // A tap within the sheet, on its list, leaves it up.
    m_finger().tap({ sheet.midX(), sheet.maxY() - 20 });
    settle();
    ASSERT_EQ(m_home->presentedViewController(), m_screen.get());
    // Half of the sheet's left edge lies midway between the edge of the window and the sheet, so
    // this tap lands on the dimmed area.
    m_finger().tap({ sheet.x() / 2, sheet.midY() });
    settle();
    EXPECT_EQ(m_home->presentedViewController(), nullptr);
    EXPECT_EQ(m_screen->view()->superview(), nullptr);
    // Shown again, the next dimmed area takes the tap too.
    m_screen->present(*m_home);
    settle();
    ASSERT_EQ(m_home->presentedViewController(), m_screen.get());
    // This tap goes above the sheet, where the earlier one went to its left.
    m_finger().tap({ sheet.midX(), sheet.y() / 2 });
    settle();
    EXPECT_EQ(m_home->presentedViewController(), nullptr);
}

TEST_F(VelmoraAppsiOSLibTest, TheBackgroundFollowsIdiomAndOrientation) {
    serveList("[]");
    show();
    auto background = std::dynamic_pointer_cast<platform::ImageView>(m_screen->table()->backgroundView());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->image(), platform::BundleImage::named("background-iphone5"));
    // An empty name and a name with no picture behind it end the same way: the background view is
    // removed, and no earlier picture stays behind.
    m_screen->setBackgroundImageIphonePortrait("");
    m_screen->updateBackgroundImage();
    EXPECT_EQ(m_screen->table()->backgroundView(), nullptr);
    m_screen->setBackgroundImageIphonePortrait("no-such-image");
    m_screen->updateBackgroundImage();
    EXPECT_EQ(m_screen->table()->backgroundView(), nullptr);
}

TEST_F(VelmoraAppsiOSLibTest, OnAPhoneTheListTurnsWithTheDevice) {
    serveList("[]");
    show();
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::LandscapeRight, 0);
    settle();
    EXPECT_EQ(m_window->bounds().size, (platform::Size{ 568, 320 }));
    EXPECT_EQ(m_screen->table()->bounds().width(), 568);
    // The application object is shared, so the orientation is put back for the tests that follow.
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
}

TEST_F(VelmoraAppsiOSLibTest, TabletLandscapeTakesTheLandscapePicture) {
    makeWindow(platform::DeviceProfile::Idiom::Tablet);
    serveList("[]");
    show();
    // Looks the background view up again on each call, since an update may replace it, and gives
    // null when there is none.
    auto shown = [&] {
        auto view = std::dynamic_pointer_cast<platform::ImageView>(m_screen->table()->backgroundView());
        return view ? view->image() : nullptr;
    };
    EXPECT_EQ(shown(), platform::BundleImage::named("ipad-bg-portrait@2x"));
    for (auto orientation :
         { platform::InterfaceOrientation::LandscapeRight, platform::InterfaceOrientation::LandscapeLeft }) {
        platform::Application::shared().rotateTo(orientation, 0);
        // The picture is chosen again here for the current orientation, and both landscape
        // directions must lead to the same one.
        m_screen->updateBackgroundImage();
        EXPECT_EQ(shown(), platform::BundleImage::named("ipad-bg-landscape@2x"))
            << static_cast<int>(orientation);
    }
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
}

// The screen as a person sees it, written next to the test for a look; the phone is tall enough to show
// the whole list.
TEST_F(VelmoraAppsiOSLibTest, APictureOfTheScreen) {
    makeWindow(platform::DeviceProfile::Idiom::Phone, 720);
    // The line break inside the raw string falls between two members, where JSON allows white
    // space.
    std::string scan =
        R"({"name":"Scan Pro","platform":"ios","icon":"icon-Scan.png","banner":"banner-Scan.png",
        "price":"2.99","currency":"EUR","description":"Scans pages into sharp PDF documents."})";
    std::string notes =
        R"({"name":"Notes","platform":"ios","icon":"icon-Notes.png","banner":"banner-Notes.png",
        "price":"0","description":"Quick notes, kept in sync on every device you own."})";
    serveImages("Scan");
    m_server.setReply("/icon-Notes.png", { 200, pngBytes(100, 100, 0.2, 0.7, 0.3), "image/png" });
    m_server.setReply("/banner-Notes.png", { 200, pngBytes(320, 160, 0.9, 0.8, 0.3), "image/png" });
    serveList(listOf({ scan, notes }));
    show();
    // The picture is written only after all icons and banners are in, so that it shows no
    // spinners.
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(m_screen->applications().begin(), m_screen->applications().end(),
                           [](const auto& e) { return e->uiIcon()->image() && e->uiBanner()->image(); });
    }));
    settle();
    m_window->layoutIfNeeded();
    EXPECT_TRUE(m_window->findView("All applications"));
    EXPECT_TRUE(m_window->findView("2.99 EUR"));
    // Notes has the price "0", which is shown as FREE.
    EXPECT_TRUE(m_window->findView("FREE"));
    // The name is relative, so the file goes into the directory the test is run from.
    EXPECT_TRUE(platform::ViewRenderer::writePNG(*m_window, "app_list.png"));
}

}  // namespace
}  // namespace folivan

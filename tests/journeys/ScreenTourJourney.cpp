// Every screen a person reaches, on a phone and on a tablet, upright and turned on its side, read in the
// window: no label, button or segment shows its text cut short (the program's view report carries the
// texts its drawing cut), every text stands out from the ground behind it in the window's pixels, and no
// control lies over another, over a text or past its bar. The pictures of the screens a person reads most
// closely are kept.
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "FakeScanner.h"
#include "platform/graphics/PngCodec.h"
#include "tests/journeys/InvoicePhoto.h"
#include "tests/journeys/Journey.h"
#include "tests/journeys/Legibility.h"
#include "tests/journeys/ScannedSheet.h"
#include "tests/support/ApacheServer.h"
#include "tests/support/FakeDrive.h"
#include "tests/support/FakeDropbox.h"
#include "tests/support/FakeEvernote.h"
#include "tests/support/LoopbackHttpServer.h"

namespace folivan::testing {
namespace {

class ScreenTourJourney : public Journey {
protected:
    void launchOn(bool tablet, const std::map<std::string, std::string>& environment = {}) {
        m_profile = tablet ? "tablet" : "phone";
        if (tablet) {
            configuration()["device_model"] = "iPad3,4";
            configuration()["device_idiom"] = "tablet";
            configuration()["screen_width"] = 768.0;
            configuration()["screen_height"] = 1024.0;
        }
        launch(environment);
    }

    // The desktop's browser: it opens the page it is given and follows the page's redirects, as a person
    // who approves at once.
    void installBrowser() {
        std::string applications = folder() + "/user/.local/share/applications";
        std::filesystem::create_directories(applications);
        std::filesystem::create_directories(folder() + "/user/.config");
        std::string program = folder() + "/browser";
        std::ofstream(program) << "#!/bin/sh\nexec curl -s -L --max-time 20 -o /dev/null \"$1\"\n";
        ::chmod(program.c_str(), 0755);
        std::ofstream(applications + "/journey-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Journey Browser\nExec=" << program
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;application/pdf;\n";
        // The index a desktop's installer keeps beside its entries: the browser also opens PDF files.
        std::ofstream(applications + "/mimeinfo.cache")
            << "[MIME Cache]\napplication/pdf=journey-browser.desktop;\n";
        const char* defaults =
            "[Default Applications]\nx-scheme-handler/http=journey-browser.desktop\n"
            "x-scheme-handler/https=journey-browser.desktop\n";
        std::ofstream(folder() + "/user/.config/mimeapps.list") << defaults;
    }

    // The sister brand's list of two applications, each with an icon and a banner of its own colour.
    void serveAppList() {
        auto png = [](int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
            platform::Bitmap bitmap = platform::Bitmap::allocate(width, height, true);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    std::uint8_t* p =
                        bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow() + 4 * x;
                    p[0] = red, p[1] = green, p[2] = blue, p[3] = 255;
                }
            auto bytes = platform::PngCodec::encode(platform::Image(std::move(bitmap)));
            return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
        };
        std::string list;
        for (const auto& [name, red, blue] :
             { std::tuple<std::string, int, int>{ "Ledger Pro", 230, 40 }, { "Receipt Keeper", 40, 230 } }) {
            std::string file = name.substr(0, name.find(' '));
            list += std::string(list.empty() ? "[" : ",") + R"({"app_id":"id-)" + file + R"(","name":")" +
                    name + R"(","platform":"ios","icon":"icon-)" + file + R"(.png","banner":"banner-)" +
                    file + R"(.png","price":"0.99","currency":"EUR","description":"The )" + name +
                    R"( application.","link":""})";
            m_appList.setReply("/icon-" + file + ".png", { 200, png(100, 100, red, 120, blue), "image/png" });
            m_appList.setReply("/banner-" + file + ".png",
                               { 200, png(320, 160, red, 80, blue), "image/png" });
        }
        m_appList.setReply("/api/v1/apps/", { 200, list + "]" });
    }

    // With a network scanner to find (the fake one on 127.0.0.1), an iCloud container, Evernote, Dropbox
    // and Google Drive (fakes on 127.0.0.1) to sign in to through the desktop's browser, and a WebDAV
    // server (Apache on 127.0.0.1).
    void launchWithServicesOn(bool tablet) {
        m_scanner.setImages({ FakeScanner::dimeImage(scannedSheet()) });
        configuration()["scanner_port"] = m_scanner.port();
        configuration()["icloud_container"] = folder() + "/icloud";
        installBrowser();
        ASSERT_TRUE(m_webdav.start()) << m_webdav.error();
        ASSERT_TRUE(m_webdav.makeFolder("Scans"));
        ASSERT_TRUE(m_webdav.makeFolder("Archive"));
        m_dropbox.addFolder("/Scans");
        m_dropbox.addFolder("/Scans/2013");
        m_dropbox.addFolder("/Receipts");
        m_drive.addFolder("f1", "Scans", { "root" });
        m_evernote.setNotebooks({ FakeEvernote::notebook("notebook 9", "n9", true),
                                  FakeEvernote::notebook("Notebook 10", "n10") });
        for (const auto& settings :
             { m_dropbox.configuration(), m_drive.configuration(), m_evernote.configuration() })
            for (const auto& [key, value] : settings) configuration()[key] = value;
        configuration()["google_client_id"] = googleClient;
        configuration()["google_client_secret"] = googleSecret;
        configuration()["evernote_consumer_secret"] = evernoteSecret;
        serveAppList();
        configuration()["app_list_url"] = m_appList.baseURL();
        configuration()["app_store_domain"] = ".store.example";
        launchOn(tablet, { { "FOLIVAN_SERVICES", "_scanner._tcp Journey Scanner@127.0.0.1" } });
    }

    // The report's named views, places and cut texts: the screen stands still while it does not change.
    static std::string shownState(const ShownViews& shown) {
        std::string state;
        for (const auto& view : shown.all()) {
            if (view.label.empty() && view.text.empty()) continue;
            state += platform::stringFromRect(view.frame) + view.label + "\t" + view.text;
            for (const auto& cut : view.cutTexts) state += "\t" + cut;
            state += "\n";
        }
        return state;
    }
    bool standsStill() { return settles(shownState); }
    bool uprightIs(bool turned) {
        platform::Size size = views().windowSize();
        return size.width > 0 && (size.width > size.height) == turned;
    }

    // Every text of the screen as it stands is whole and stands out from its ground, and every control
    // is clear of the others, of other views' texts and of its bar's edges.
    void expectWhole(const std::string& screen) {
        EXPECT_TRUE(standsStill()) << screen << " kept moving";
        ShownViews shown = views();
        // The picture read while the report stayed the same before and after it is the one it describes.
        platform::Bitmap picture;
        for (int look = 0; look < 5; ++look) {
            std::string before = shownState(views());
            picture = desktop().picture();
            if (shownState(views()) == before) break;
            picture = {};
            standsStill();
        }
        shown = views();
        for (const auto& view : shown.all()) {
            for (const auto& cut : view.cutTexts)
                ADD_FAILURE() << m_profile << ", " << screen << ": the " << view.type << " \"" << cut
                              << "\" is drawn cut short in " << view.frame.size.width << " pixels";
            // A text standing across the window's side is cut by the edge of the glass.
            double left = view.frame.origin.x, right = left + view.frame.size.width;
            if (!view.text.empty() && (left < 0 || right > shown.windowSize().width))
                ADD_FAILURE() << m_profile << ", " << screen << ": the " << view.type << " \"" << view.text
                              << "\" stands across the window's side, from " << left << " to " << right;
        }
        EXPECT_FALSE(picture.isNull()) << screen << ": no picture that the report describes";
        for (const auto& fault : Legibility::unreadableTexts(shown, picture))
            ADD_FAILURE() << m_profile << ", " << screen << ": " << fault;
        for (const auto& fault : Legibility::misplacedControls(shown))
            ADD_FAILURE() << m_profile << ", " << screen << ": " << fault;
    }

    // The screen upright, then turned a quarter clockwise and back: whole each way. Its pictures are kept
    // as <screen> and <screen>-turned when asked for.
    void look(const std::string& screen, bool keep = false) {
        expectWhole(screen);
        if (keep) {
            EXPECT_FALSE(keepPicture(screen).isNull()) << screen;
        }
        desktop().key("Right", true);
        if (!waitUntil([&] { return uprightIs(true); }, 5)) {
            ADD_FAILURE() << m_profile << ", " << screen << " did not turn";
            return;
        }
        expectWhole(screen + " turned");
        if (keep) {
            EXPECT_FALSE(keepPicture(screen + "-turned").isNull()) << screen << " turned";
        }
        desktop().key("Left", true);
        ASSERT_TRUE(waitUntil([&] { return uprightIs(false); }, 5)) << screen << " did not turn back";
        EXPECT_TRUE(standsStill());
    }

    // Taps the segment so named until it shows chosen (lit blue near its left edge, clear of the title): a
    // tap while its panel still fades in is not taken.
    ::testing::AssertionResult choose(const std::string& segment) {
        auto lit = [&] {
            auto view = views().reachable(segment);
            platform::Bitmap picture = desktop().picture();
            if (!view || picture.isNull()) return false;
            int x = static_cast<int>(view->frame.origin.x + 6), y = static_cast<int>(view->centre().y);
            if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) return false;
            const std::uint8_t* p = picture.row(y) + 4 * x;
            return p[2] > 180 && p[0] < 80;
        };
        for (int attempt = 0; attempt < 3 && !lit(); ++attempt)
            if (auto tapped = tap(segment); tapped) waitUntil(lit, 2);
        if (lit()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << segment << "\" does not show chosen";
    }

    // Turns the wheel over the screen's middle until the named control is in the window: towards the end
    // of the list (the wheel turned towards the person), or back to its start with a positive step.
    ::testing::AssertionResult scrollTo(const std::string& name, int step = -1) {
        for (int notch = 0; notch < 20 && !views().reachable(name); ++notch) {
            platform::Size size = views().windowSize();
            desktop().wheel({ size.width / 2, size.height / 2 }, step);
            waitUntil([&] { return views().reachable(name).has_value(); }, 0.3);
        }
        if (views().reachable(name)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << name << "\" is not in the window";
    }

    // A swipe across the viewfinder: the camera takes the next category.
    void swipeCategory() {
        platform::Size size = views().windowSize();
        desktop().drag({ size.width * 0.8, size.height * 0.4 }, { size.width * 0.2, size.height * 0.4 });
    }

    // The camera, its options (cropping by hand chosen), the crop editor, the question after the shot, the
    // camera counting the pages of a document being shot, and that document of two pages over its curtain.
    void tourTheCamera() {
        look("camera", true);
        swipeCategory();
        ASSERT_TRUE(tap("Options"));
        ASSERT_TRUE(waitFor("Cropping"));
        ASSERT_TRUE(choose("Manual"));
        look("camera-options", true);
        ASSERT_TRUE(tap("Done"));
        ASSERT_TRUE(waitGone("Cropping"));
        ASSERT_TRUE(pressShutter([&] { return !views().named("Manual Crop").empty(); }));
        ASSERT_TRUE(waitFor("Next", 20)) << "the crop editor after the shot";
        look("crop-editor");
        ASSERT_TRUE(tap("Next"));
        ASSERT_TRUE(waitFor("New document", 20));
        look("post-scan-dialog", true);
        ASSERT_TRUE(tap("Add Page"));
        ASSERT_TRUE(waitGone("Add Page"));
        ASSERT_TRUE(waitFor("Page 2"));
        look("camera-adding-pages", true);
        ASSERT_TRUE(shootPage());
        ASSERT_TRUE(tap("View document"));
        ASSERT_TRUE(waitFor("Close"));
        look("page-library");
    }

    // The back button: the leftmost button of the topmost navigation bar.
    ::testing::AssertionResult tapBack() {
        ShownViews shown = views();
        std::optional<ShownView> bar, back;
        for (const auto& view : shown.all())
            if (view.type == "NavigationBar" && view.reachable) bar = view;
        auto inside = [](const platform::Rect& outer, const platform::Point& point) {
            return point.x >= outer.origin.x && point.x <= outer.origin.x + outer.size.width &&
                   point.y >= outer.origin.y && point.y <= outer.origin.y + outer.size.height;
        };
        for (const auto& view : shown.all())
            if (bar && view.type == "Button" && view.reachable && inside(bar->frame, view.centre()) &&
                (!back || view.frame.origin.x < back->frame.origin.x))
                back = view;
        if (!back) return ::testing::AssertionFailure() << "no back button; shown:" << shown.reachableNames();
        return tap(back->text.empty() ? back->label : back->text);
    }

    // A document of one page shot, then the library, its search, the page viewer with its export menu and
    // details (a field edited, the category picker), settings with the WebDAV form, the import menu and the
    // list of more apps.
    void tourTheLibrary(bool tablet) {
        if (tablet) {
            ASSERT_TRUE(tap("Camera"));
        }
        ASSERT_TRUE(shootPage());
        ASSERT_TRUE(tap("New document"));
        ASSERT_TRUE(waitGone("New document"));
        ASSERT_TRUE(tap("Documents"));
        ASSERT_TRUE(waitFor("Import"));
        look("library");

        ASSERT_TRUE(tap("Search"));
        auto cancelButtons = [&] {
            int buttons = 0;
            for (const auto& view : views().named("Cancel"))
                buttons += view.type == "Button" && view.reachable;
            return buttons;
        };
        ASSERT_TRUE(waitUntil([&] { return cancelButtons() == 2; }))
            << "the search bar's Cancel and the one over the keys; shown:" << views().reachableNames();
        look("search", true);
        ASSERT_TRUE(tap("Cancel"));
        ASSERT_TRUE(waitUntil([&] { return views().named("Cancel").empty(); }));

        std::optional<ShownView> thumbnail;
        ASSERT_TRUE(waitUntil([&] {
            auto tiles = views().ofType("ThumbnailButton");
            if (!tiles.empty()) thumbnail = tiles.front();
            return thumbnail.has_value();
        }));
        desktop().click(thumbnail->centre());
        ASSERT_TRUE(waitFor("Details"));
        look("page-viewer");
        ASSERT_TRUE(tap("Action"));
        ASSERT_TRUE(waitFor("Export Page"));
        look("export-menu");
        ASSERT_TRUE(tap("Close"));
        ASSERT_TRUE(tap("Details"));
        ASSERT_TRUE(waitFor("Document title"));
        look("details");
        ASSERT_TRUE(tap("Enter title for the document."));
        look("field-editing", true);
        // Turned and back, the field is still the one that takes the typing.
        type("Tour");
        ASSERT_TRUE(waitUntil([&] { return !views().named("Tour").empty(); })) << "the typing went nowhere";
        desktop().key("Return");
        ASSERT_TRUE(tap("Category"));
        ASSERT_TRUE(waitFor("Select Category"));
        look("category-picker", true);
        ASSERT_TRUE(tapBack());
        ASSERT_TRUE(waitFor("Document title"));
        // On a tablet the details are a popover, which a touch beside it closes.
        if (tablet)
            desktop().click({ 20, views().windowSize().height / 2 });
        else
            ASSERT_TRUE(tapBack());
        ASSERT_TRUE(waitFor("Action"));
        ASSERT_TRUE(tapBack());

        ASSERT_TRUE(tap("Settings"));
        ASSERT_TRUE(waitFor("WebDAV account"));
        look("settings");
        ASSERT_TRUE(tap("WebDAV account"));
        ASSERT_TRUE(waitFor("username"));
        look("webdav-form");
        ASSERT_TRUE(tapBack());
        ASSERT_TRUE(waitFor("Upload automatically"));
        ASSERT_TRUE(tap("Close"));
        ASSERT_TRUE(waitGone("Upload automatically"));

        ASSERT_TRUE(tap("Import"));
        ASSERT_TRUE(waitFor("Network Scanners"));
        look("import-menu");
        ASSERT_TRUE(tap("Close"));
        ASSERT_TRUE(waitGone("Network Scanners"));

        ASSERT_TRUE(tap("More"));
        ASSERT_TRUE(
            waitFor("The app list service is not configured: configuration.plist needs app_list_url."));
        look("app-list-answer");
        ASSERT_TRUE(tap("Ok"));
        ASSERT_TRUE(waitFor("More Great Apps"));
        look("app-list");
        ASSERT_TRUE(tablet ? tap("Done") : tapBack());
        ASSERT_TRUE(waitFor("Import"));
    }

    // Back until the named control shows: a tap while the screen still slides in, or while a picker
    // lists its folder before it shows again, is not taken.
    ::testing::AssertionResult backTo(const std::string& name) {
        for (int attempt = 0; attempt < 3 && !views().reachable(name); ++attempt)
            if (tapBack()) waitFor(name, 3);
        if (views().reachable(name)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no \"" << name << "\" after going back; shown:" << views().reachableNames();
    }

    // A photo of an invoice from the Camera Roll, through the crop editor into a category, recognised
    // from its details: the photo chooser, the language list, the recognised text, its export menu and
    // the mail composer with the text; then back to the library.
    void tourTheRecognition(bool tablet) {
        ASSERT_TRUE(writeInvoicePhoto(folder() + "/photos/invoice.jpg"));
        if (!tablet) {
            ASSERT_TRUE(tap("Documents"));
        }
        ASSERT_TRUE(tap("Import"));
        ASSERT_TRUE(tap("Camera Roll"));
        ASSERT_TRUE(waitFor("invoice.jpg"));
        look("photo-chooser", true);
        ASSERT_TRUE(tap("invoice.jpg"));
        ASSERT_TRUE(waitFor("Manual Crop"));
        ASSERT_TRUE(tap("Next"));
        ASSERT_TRUE(waitFor("Select Category"));
        ASSERT_TRUE(tap("Documents"));
        ASSERT_TRUE(waitGone("Select Category"));
        // Back on the import menu, which waits for the next photo until it is closed.
        ASSERT_TRUE(waitFor("Camera Roll"));
        ASSERT_TRUE(tap("Close"));
        std::optional<ShownView> thumbnail;
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& tile : views().ofType("ThumbnailButton"))
                if (tile.reachable) thumbnail = tile;
            return thumbnail.has_value();
        }));
        desktop().click(thumbnail->centre());
        ASSERT_TRUE(tap("Details"));
        ASSERT_TRUE(tap("OCR document with language"));
        ASSERT_TRUE(waitFor("English"));
        look("ocr-languages", true);
        ASSERT_TRUE(tap("English"));
        ASSERT_TRUE(tap("Show OCR", 1, 60)) << "recognition of the page";
        ASSERT_TRUE(waitUntil(
            [&] {
                auto text = views().reachable("OCR text");
                return text && text->text.find("budget") != std::string::npos;
            },
            30))
            << "the recognised text shown";
        look("ocr-result", true);
        ASSERT_TRUE(tap("Action"));
        ASSERT_TRUE(waitFor("E-Mail as Text"));
        look("ocr-export-menu");
        ASSERT_TRUE(tap("E-Mail as Text"));
        // Send waits for a recipient.
        ASSERT_TRUE(tap("To:"));
        type("anna@example.org");
        desktop().key("Return");
        ASSERT_TRUE(waitFor("Send"));
        look("mail-composer", true);
        ASSERT_TRUE(tap("Cancel"));
        ASSERT_TRUE(waitGone("Send"));
        // The menu stays under the composer on a phone; on a tablet its sheet went with the composer.
        ASSERT_TRUE(
            waitUntil([&] { return views().reachable("E-Mail as Text") || views().reachable("OCR text"); }));
        if (views().reachable("E-Mail as Text")) {
            ASSERT_TRUE(tap("Close"));
            ASSERT_TRUE(waitGone("E-Mail as Text"));
        }
        ASSERT_TRUE(tap("Close"));
        ASSERT_TRUE(waitGone("OCR text"));
        if (tablet)
            desktop().click({ 20, views().windowSize().height / 2 });
        else
            ASSERT_TRUE(tapBack());
        ASSERT_TRUE(waitFor("Action"));
        ASSERT_TRUE(tapBack());
        ASSERT_TRUE(waitFor("Import"));
    }

    // The network scanner's screen from the import menu, its scanned page, and "Done".
    void tourTheScanner() {
        ASSERT_TRUE(tap("Import"));
        ASSERT_TRUE(tap("Journey Scanner")) << "the listed scanner has no row";
        ASSERT_TRUE(waitFor("Quality", 20)) << "the scanner's options";
        look("scanner", true);
        ASSERT_TRUE(tap("Acquire"));
        ASSERT_TRUE(waitFor("Done", 20)) << "no scanned page";
        look("scanned-page", true);
        ASSERT_TRUE(tap("Done"));
        ASSERT_TRUE(waitFor("Acquire"));
        ASSERT_TRUE(tapBack());
        ASSERT_TRUE(waitFor("Network Scanners"));
        ASSERT_TRUE(tap("Close"));
        ASSERT_TRUE(waitGone("Network Scanners"));
    }

    // Settings with iCloud: the resynchronisation screen; the three services signed in to, and a category's
    // upload service chooser with each service's folders or notebooks, a folder without sub-folders among
    // them.
    void tourTheSettingsWithServices() {
        ASSERT_TRUE(tap("Settings"));
        ASSERT_TRUE(tap("Force iCloud resynchronization"));
        ASSERT_TRUE(waitFor("Resynchronize iCloud"));
        look("resync", true);
        ASSERT_TRUE(backTo("Log in to Evernote"));
        ASSERT_TRUE(tap("Log in to Evernote"));
        ASSERT_TRUE(waitFor("Log out from Evernote", 20)) << "the Evernote sign-in";
        ASSERT_TRUE(scrollTo("Link Dropbox account"));
        ASSERT_TRUE(tap("Link Dropbox account"));
        ASSERT_TRUE(waitFor("Unlink from Dropbox", 20)) << "the Dropbox sign-in";
        ASSERT_TRUE(scrollTo("Log in to Google Drive"));
        ASSERT_TRUE(tap("Log in to Google Drive"));
        ASSERT_TRUE(waitFor("Log out from Google Drive", 20)) << "the Google Drive sign-in";
        ASSERT_TRUE(scrollTo("WebDAV account"));
        ASSERT_TRUE(tap("WebDAV account"));
        for (const auto& [field, text] :
             { std::pair<std::string, std::string>{ "http://address:port/path", m_webdav.httpURL() + "/dav" },
               { "username", ApacheServer::user },
               { "password", ApacheServer::password } }) {
            ASSERT_TRUE(tap(field));
            type(text);
        }
        desktop().key("Return");
        ASSERT_TRUE(tap("Store account credentials"));
        ASSERT_TRUE(waitFor("Account credentials verified by WebDAV server.", 20))
            << "the WebDAV account check";
        look("webdav-form-verified", true);
        ASSERT_TRUE(backTo("Log out from Evernote"));
        ASSERT_TRUE(scrollTo("Automatic upload settings", 1));
        look("settings-signed-in", true);
        ASSERT_TRUE(tap("Do not upload"));
        ASSERT_TRUE(waitFor("Select Upload Service"));
        look("upload-services", true);

        ASSERT_TRUE(tap("Dropbox"));
        ASSERT_TRUE(waitFor("Receipts", 20)) << "the Dropbox folders";
        look("dropbox-folders", true);
        ASSERT_TRUE(tap("Receipts"));
        ASSERT_TRUE(waitFor("There's no subfolders for Receipts", 20));
        look("dropbox-no-subfolders", true);
        ASSERT_TRUE(backTo("Scans"));
        ASSERT_TRUE(backTo("Select Upload Service"));

        ASSERT_TRUE(tap("Evernote"));
        ASSERT_TRUE(waitFor("Notebook 10", 20)) << "the Evernote notebooks";
        look("evernote-notebooks", true);
        ASSERT_TRUE(backTo("Select Upload Service"));

        ASSERT_TRUE(tap("Google Drive"));
        ASSERT_TRUE(waitFor("Scans", 20)) << "the Google Drive folders";
        look("google-drive-folders", true);
        ASSERT_TRUE(backTo("Select Upload Service"));

        ASSERT_TRUE(scrollTo("WebDAV"));
        ASSERT_TRUE(tap("WebDAV"));
        ASSERT_TRUE(waitFor("Scans", 20)) << "the WebDAV folders";
        look("webdav-folders", true);
        ASSERT_TRUE(tap("Archive"));
        ASSERT_TRUE(waitFor("There's no subfolders for Archive", 20));
        look("webdav-no-subfolders", true);
        ASSERT_TRUE(backTo("Scans"));
        ASSERT_TRUE(backTo("Select Upload Service"));

        ASSERT_TRUE(backTo("Upload automatically"));
        ASSERT_TRUE(tap("Close"));
        ASSERT_TRUE(waitGone("Upload automatically"));
    }

    // The list of more applications, as the service lists them.
    void tourTheAppList(bool tablet) {
        ASSERT_TRUE(tap("More"));
        ASSERT_TRUE(waitFor("More Great Apps"));
        ASSERT_TRUE(waitFor("Receipt Keeper", 20)) << "the listed applications";
        look("app-list-entries", true);
        ASSERT_TRUE(tablet ? tap("Done") : tapBack());
        ASSERT_TRUE(waitFor("Import"));
    }

    // A page's export menu with the services signed in: the "Open in" chooser stands opaque over what is
    // behind it, and back from the WebDAV folder picker's "Use folder for target" the menu is whole again,
    // with no toolbar left at its foot and no row still lit.
    void tourTheExportWithServices() {
        std::optional<ShownView> thumbnail;
        ASSERT_TRUE(waitUntil([&] {
            auto shown = tiles();
            if (!shown.empty()) thumbnail = shown.front();
            return thumbnail.has_value();
        }));
        desktop().click(thumbnail->centre());
        ASSERT_TRUE(tap("Action"));
        ASSERT_TRUE(waitFor("Upload to WebDAV"));
        ASSERT_TRUE(standsStill());
        // The row's ground just inside its right end, clear of its text.
        auto rowGround = [&](const std::string& row) {
            auto label = views().reachable(row);
            platform::Bitmap picture = desktop().picture();
            std::array<int, 3> ground{ -1, -1, -1 };
            if (!label || picture.isNull()) return ground;
            int x = static_cast<int>(label->frame.origin.x + label->frame.size.width - 6);
            int y = static_cast<int>(label->centre().y);
            if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) return ground;
            const std::uint8_t* p = picture.row(y) + 4 * x;
            return std::array<int, 3>{ p[0], p[1], p[2] };
        };
        const auto plainRow = rowGround("Print");

        ASSERT_TRUE(tap("Open in (PDF)"));
        auto chooser = waitFor("Journey Browser");
        ASSERT_TRUE(chooser) << "the desktop's PDF application is not offered";
        ASSERT_TRUE(standsStill());
        platform::Bitmap picture = keepPicture("open-in");
        // Between and beside its buttons the chooser shows its own ground, one colour, not what lies
        // behind it.
        std::optional<ShownView> panel;
        for (const auto& view : views().named("Open in"))
            if (view.type == "View") panel = view;
        ASSERT_TRUE(panel) << "no \"Open in\" chooser in the report";
        std::set<std::array<int, 3>> grounds;
        for (int y = static_cast<int>(panel->frame.origin.y) + 1;
             y < static_cast<int>(panel->frame.origin.y + panel->frame.size.height) - 1; ++y)
            for (int x = static_cast<int>(panel->frame.origin.x) + 1;
                 x < static_cast<int>(panel->frame.origin.x) + 12; ++x) {
                if (x >= picture.width() || y >= picture.height()) continue;
                const std::uint8_t* p = picture.row(y) + 4 * x;
                grounds.insert({ p[0] / 8, p[1] / 8, p[2] / 8 });
            }
        EXPECT_EQ(grounds.size(), 1u)
            << m_profile << ": what lies behind the \"Open in\" chooser shows through";
        ASSERT_TRUE(tap("Cancel"));
        ASSERT_TRUE(waitGone("Journey Browser"));

        ASSERT_TRUE(tap("Upload to WebDAV"));
        ASSERT_TRUE(waitFor("Scans", 20)) << "the WebDAV folders";
        ASSERT_TRUE(tap("Use folder for target"));
        ASSERT_TRUE(waitFor("Upload to WebDAV"));
        ASSERT_TRUE(standsStill());
        keepPicture("export-menu-after-upload");
        for (const auto& view : views().ofType("Toolbar"))
            EXPECT_FALSE(view.reachable) << m_profile << ": a toolbar stays at "
                                         << platform::stringFromRect(view.frame) << " under the export menu";
        // The menu's ground shades a little from row to row; a lit row stands out of it.
        const auto uploadRow = rowGround("Upload to WebDAV");
        bool lit = false;
        for (int channel = 0; channel < 3; ++channel)
            lit = lit || std::abs(uploadRow[channel] - plainRow[channel]) > 40;
        EXPECT_FALSE(lit) << m_profile << ": \"Upload to WebDAV\" stays lit after the folder was chosen";
        ASSERT_TRUE(tap("Close"));
        ASSERT_TRUE(waitGone("Upload to WebDAV"));
        ASSERT_TRUE(backTo("Import"));
    }

    // The answers of the services' sign-ins where this desktop has no keys for them.
    void tourTheSignInsWithoutKeys() {
        // A tap while the screen before still goes away is not taken.
        for (int attempt = 0; attempt < 3 && !views().reachable("Log in to Evernote"); ++attempt)
            if (tap("Settings")) waitFor("Log in to Evernote", 3);
        for (const auto& [row, service] :
             { std::pair<std::string, std::string>{ "Log in to Evernote", "evernote" },
               { "Link Dropbox account", "dropbox" },
               { "Log in to Google Drive", "google-drive" } }) {
            ASSERT_TRUE(tap(row));
            ASSERT_TRUE(waitFor("Ok")) << row;
            look(service + "-without-keys", true);
            ASSERT_TRUE(tap("Ok"));
            ASSERT_TRUE(waitGone("Ok"));
        }
        ASSERT_TRUE(tap("Close"));
        ASSERT_TRUE(waitGone("Upload automatically"));
    }

    static constexpr const char* googleClient =
        "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
    static constexpr const char* googleSecret = "journey-google-secret-24";
    static constexpr const char* evernoteSecret = "journey-evernote-secret";

    std::string m_profile;
    FakeScanner m_scanner;
    FakeDropbox m_dropbox{ "journey-dropbox-key", "journey-dropbox-secret" };
    FakeDrive m_drive{ googleClient, googleSecret };
    FakeEvernote m_evernote{ "folivan", evernoteSecret };
    ApacheServer m_webdav;
    LoopbackHttpServer m_appList;
};

TEST_F(ScreenTourJourney, OnAPhoneTheCameraScreensReadWholeUprightAndTurned) {
    ASSERT_NO_FATAL_FAILURE(launchOn(false));
    ASSERT_NO_FATAL_FAILURE(tourTheCamera());
    keepPicture();
}

TEST_F(ScreenTourJourney, OnAPhoneTheLibraryScreensReadWholeUprightAndTurned) {
    ASSERT_NO_FATAL_FAILURE(launchOn(false));
    ASSERT_NO_FATAL_FAILURE(tourTheLibrary(false));
    ASSERT_NO_FATAL_FAILURE(tourTheSignInsWithoutKeys());
    keepPicture();
}

TEST_F(ScreenTourJourney, OnATabletTheCameraScreensReadWholeUprightAndTurned) {
    ASSERT_NO_FATAL_FAILURE(launchOn(true));
    ASSERT_TRUE(tap("Camera"));
    ASSERT_TRUE(waitFor("Take photo"));
    ASSERT_NO_FATAL_FAILURE(tourTheCamera());
    keepPicture();
}

TEST_F(ScreenTourJourney, OnATabletTheLibraryScreensReadWholeUprightAndTurned) {
    ASSERT_NO_FATAL_FAILURE(launchOn(true));
    ASSERT_NO_FATAL_FAILURE(tourTheLibrary(true));
    ASSERT_NO_FATAL_FAILURE(tourTheSignInsWithoutKeys());
    keepPicture();
}

// The tours with services are two journeys, each of a length a loaded machine runs in its time; the
// export's page comes from the scanner, its WebDAV folders from the account set up in the settings.
TEST_F(ScreenTourJourney, OnAPhoneTheRecognitionAndAppListScreensReadWholeUprightAndTurned) {
    ASSERT_NO_FATAL_FAILURE(launchWithServicesOn(false));
    ASSERT_NO_FATAL_FAILURE(tourTheRecognition(false));
    ASSERT_NO_FATAL_FAILURE(tourTheAppList(false));
    keepPicture();
}

TEST_F(ScreenTourJourney, OnATabletTheRecognitionAndAppListScreensReadWholeUprightAndTurned) {
    ASSERT_NO_FATAL_FAILURE(launchWithServicesOn(true));
    ASSERT_NO_FATAL_FAILURE(tourTheRecognition(true));
    ASSERT_NO_FATAL_FAILURE(tourTheAppList(true));
    keepPicture();
}

TEST_F(ScreenTourJourney, OnAPhoneTheScannerSettingsAndExportScreensReadWholeUprightAndTurned) {
    ASSERT_NO_FATAL_FAILURE(launchWithServicesOn(false));
    ASSERT_TRUE(tap("Documents"));
    ASSERT_NO_FATAL_FAILURE(tourTheScanner());
    ASSERT_NO_FATAL_FAILURE(tourTheSettingsWithServices());
    ASSERT_NO_FATAL_FAILURE(tourTheExportWithServices());
    keepPicture();
}

TEST_F(ScreenTourJourney, OnATabletTheScannerSettingsAndExportScreensReadWholeUprightAndTurned) {
    ASSERT_NO_FATAL_FAILURE(launchWithServicesOn(true));
    ASSERT_NO_FATAL_FAILURE(tourTheScanner());
    ASSERT_NO_FATAL_FAILURE(tourTheSettingsWithServices());
    ASSERT_NO_FATAL_FAILURE(tourTheExportWithServices());
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing

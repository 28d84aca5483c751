// The settings screen over the stored settings: which sections and rows it shows for the services signed
// in, what signing out clears, the iCloud and OCR switches, and where support and resync lead.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Settings.h"
#include "export/SelectUploadServiceController.h"
#include "library/ResyncCloudWarningViewController.h"
#include "library/SettingsViewController.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/DropboxSession.h"
#include "platform/services/Launcher.h"
#include "platform/services/OAuthToken.h"
#include "platform/ui/NavigationController.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "storage/UploadTarget.h"
#include "tests/library/GridFixture.h"
#include "tests/support/TextContrast.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/OnOffSwitchCell.h"
#include "ui/forms/TableHeader.h"
#include "ui/forms/TextSelectionRowWithIcon.h"

namespace folivan::testing {
namespace {

// Stands in for the Drive sign-in without any network. The authorised flag answers both for a
// stored authorisation and for an authoriser in memory, and the sign-in screen reports nothing by
// itself: its callback is kept in finish, so a test decides when and how the sign-in ends.
class FakeDriveSignIn : public DriveSignIn {
public:
    std::shared_ptr<void> service() override { return m_service; }
    bool restoreAuthorisation() override { return authorised; }
    bool hasAuthoriser() override { return authorised; }
    // Clearing the flag makes hasAuthoriser answer false from here on, and the counter shows that
    // the screen asked for the removal exactly once.
    bool removeAuthorisation() override {
        ++removals;
        authorised = false;
        return true;
    }
    std::shared_ptr<platform::ViewController> signInScreen(
        std::function<void(const std::optional<std::string>&)> done) override {
        // Empty until a sign-in screen has been asked for, so tests assert it before calling. An
        // error text means failure, nullopt means success.
        finish = std::move(done);
        return std::make_shared<platform::ViewController>();
    }
    bool authorised{ false };
    int removals{ 0 };
    std::function<void(const std::optional<std::string>&)> finish;
    // Only the identity of this object matters: a test compares the pointer to see that the
    // service is passed on unchanged.
    std::shared_ptr<void> m_service{ std::make_shared<int>(7) };
};

// Tests store settings and destinations first, build the screen with show(), find rows by section
// title and zero-based index, and call the screen's action methods directly with the row. Rows are
// looked up again after an action that changes them. Presets, the Dropbox session and the
// configuration lie outside the screen, so changing them does not by itself update what is shown;
// viewWillAppear or the Dropbox notification does that.
class SettingsViewControllerTest : public GridFixture {
protected:
    void TearDown() override {
        // The session is shared by the whole process and a link is kept in the keychain, so it is
        // undone here or a later test would start out linked.
        platform::DropboxSession::shared().unlinkAll();
        m_navigation.reset();
        m_screen.reset();
        settle();
        GridFixture::TearDown();
    }
    // Whatever the screen should find when it is built, such as a linked account or an iCloud
    // container, must be set up before this call.
    void show() {
        SettingsNeighbours neighbours;
        neighbours.drive = m_drive;
        // The callback only counts, which keeps the test process running. It holds the fixture's
        // this, so the screen must not outlive the fixture.
        neighbours.exitOnBackgrounding = [this] { ++m_exits; };
        m_screen = std::make_shared<SettingsViewController>(neighbours);
        m_navigation = std::make_shared<platform::NavigationController>(m_screen);
        m_window->setRootViewController(m_navigation);
        settle();
    }
    // A section without a title gives an empty string and is not left out, so the list keeps one
    // entry per section in table order.
    std::vector<std::string> headers() const {
        std::vector<std::string> titles;
        for (const auto& section : m_screen->tableSections())
            titles.push_back(section->header()->title().value_or(""));
        return titles;
    }
    // Answers null when no section has the title, which is how tests check that a section is
    // absent. A section with no title at all never matches.
    std::shared_ptr<TableSection> section(const std::string& header) const {
        for (const auto& section : m_screen->tableSections())
            if (section->header()->title() == header) return section;
        return nullptr;
    }
    template <class Row>
    std::shared_ptr<Row> row(const std::string& header, int index) const {
        // Null stands both for a missing section and for a row of another type, so a test that
        // uses the result unchecked relies on the row being there.
        auto found = section(header);
        return found ? std::dynamic_pointer_cast<Row>(found->objectAtIndex(index)) : nullptr;
    }
    // category is the number presetAt takes, 1 to 5 in these tests. Only the preset changes; a
    // screen already shown needs viewWillAppear to pick it up.
    void setTarget(int category, const std::string& name, std::vector<std::string> paths, std::int32_t type) {
        PresetManager::instance().presetAt(category)->setAutomaticTarget(
            UploadTarget::initWithName(name, std::move(paths), type));
    }
    // nullopt means the category has no destination, which keeps a cleared one apart from every
    // upload type.
    std::optional<std::int32_t> targetType(int category) const {
        auto target = PresetManager::instance().presetAt(category)->automaticTarget();
        return target ? std::optional(target->uploadType()) : std::nullopt;
    }
    // Saving a token under the session's keychain item links the account without a sign-in page. A
    // failed assertion leaves only this helper, not the test that called it.
    void linkDropbox() {
        platform::DropboxSession::shared().setUp("appkey", "secret");
        // A linked account is a refresh token in the keychain.
        ASSERT_TRUE(
            (platform::OAuthToken{ "token", "refresh", 0 }.save(platform::DropboxSession::keychainItem)));
        ASSERT_TRUE(platform::DropboxSession::shared().isLinked());
    }

    // The screen gets this same object, so a test can still change its state or call finish after
    // the screen has been built.
    std::shared_ptr<FakeDriveSignIn> m_drive{ std::make_shared<FakeDriveSignIn>() };
    std::shared_ptr<SettingsViewController> m_screen;
    std::shared_ptr<platform::NavigationController> m_navigation;
    int m_exits{ 0 };
};

TEST_F(SettingsViewControllerTest, TheAutomaticSectionComesWithTheFirstServiceOneRowPerCategory) {
    show();
    EXPECT_EQ(m_screen->title(), "Settings");
    // With no service signed in there is no automatic upload section; the comparison covers the
    // order of the four others as well.
    EXPECT_EQ(headers(),
              (std::vector<std::string>{ "iCloud settings", "Services", "PDF settings", "Support" }));
    EXPECT_EQ(section("Support")->rowCount(), 1) << "no iCloud, no resync row";
    EXPECT_EQ(row<NavigationCell>("Services", 2)->label(), "Log in to Google Drive");

    Settings::setIsWebDAVEnabled(true);
    setTarget(3, "Drive", { "root-id", "Scans/Receipts" }, UploadTypeGoogleDrive);
    setTarget(4, "Server", { "/dav/cards" }, UploadTypeWebDAV);
    // Enabling WebDAV and setting destinations changes only stored state; appearing again makes
    // the screen build its sections from it.
    m_screen->viewWillAppear(false);
    auto automatic = section("Automatic upload settings");
    ASSERT_TRUE(automatic);
    ASSERT_EQ(automatic->rowCount(), 5);
    auto& presets = PresetManager::instance();
    for (int i = 0; i < 5; ++i) {
        auto shown = std::dynamic_pointer_cast<TextSelectionRow>(automatic->objectAtIndex(i));
        // Rows count from 0 and categories from 1, so row 2 carries tag 3 and stands for preset 3,
        // the one given the Drive destination above.
        EXPECT_EQ(shown->tag(), i + 1);
        EXPECT_EQ(shown->label(), presets.presetAt(i + 1)->pluralName());
        EXPECT_EQ(shown->placeHolderText(), "Do not upload");
    }
    // Drive destinations hold two paths, an identifier and a readable one. The row must show
    // "Scans/Receipts" and not "root-id", whereas the WebDAV row below shows its only path.
    EXPECT_EQ(std::dynamic_pointer_cast<TextSelectionRow>(automatic->objectAtIndex(2))->value(),
              "Scans/Receipts")
        << "a Drive destination shows its second path";
    EXPECT_EQ(std::dynamic_pointer_cast<TextSelectionRow>(automatic->objectAtIndex(3))->value(),
              "/dav/cards");
    EXPECT_TRUE(std::dynamic_pointer_cast<TextSelectionRowWithIcon>(automatic->objectAtIndex(3)))
        << "a destination with a service icon shows it";
    // A category without a destination has an empty value, which leaves the placeholder "Do not
    // upload" to be seen.
    EXPECT_EQ(std::dynamic_pointer_cast<TextSelectionRow>(automatic->objectAtIndex(0))->value(), "");

    m_screen->actionSelectUploadTarget(*automatic->objectAtIndex(2));
    settle();
    auto chooser =
        std::dynamic_pointer_cast<SelectUploadServiceController>(m_navigation->topViewController());
    ASSERT_TRUE(chooser);
    // Row 2 must open the chooser for preset 3, which shows that the category number survives the
    // way from row to chooser.
    EXPECT_EQ(chooser->presetUUID(), presets.presetAt(3)->uuid());
    EXPECT_EQ(chooser->driveService(), m_drive->m_service);
}

TEST_F(SettingsViewControllerTest, SigningOutClearsOnlyThatServicesDestinations) {
    linkDropbox();
    // Set before show(), because the screen restores a stored authorisation while it is set up,
    // and the check after it expects Drive to be enabled by that alone.
    m_drive->authorised = true;
    show();
    EXPECT_TRUE(Settings::isGoogleDriveEnabled()) << "the stored authorisation was restored";
    // Three categories with three different services: each sign-out below must clear its own
    // destination and leave the others standing.
    setTarget(1, "Dropbox", { "/Scans" }, UploadTypeDropbox);
    setTarget(2, "Drive", { "id", "Receipts" }, UploadTypeGoogleDrive);
    setTarget(5, "Server", { "/dav" }, UploadTypeWebDAV);
    m_screen->viewWillAppear(false);
    auto dropboxRow = row<NavigationCell>("Services", 1);
    EXPECT_EQ(dropboxRow->label(), "Unlink from Dropbox");
    // The same action links or unlinks depending on the session's state; here the account is
    // linked, so it unlinks without asking for a sign-in.
    m_screen->actionLinkToDropbox(*dropboxRow);
    EXPECT_FALSE(platform::DropboxSession::shared().isLinked());
    EXPECT_EQ(row<NavigationCell>("Services", 1)->label(), "Link Dropbox account");
    EXPECT_EQ(targetType(1), std::nullopt);
    EXPECT_EQ(targetType(2), UploadTypeGoogleDrive);

    // The row is looked up anew, since the Dropbox action has just changed the section.
    m_screen->actionLoginToGoogleDrive(*row<NavigationCell>("Services", 2));
    EXPECT_EQ(m_drive->removals, 1);
    EXPECT_FALSE(m_drive->hasAuthoriser()) << "the authoriser in memory goes too";
    EXPECT_FALSE(Settings::isGoogleDriveEnabled());
    EXPECT_EQ(targetType(2), std::nullopt);
    // The WebDAV destination has to survive both sign-outs.
    EXPECT_EQ(targetType(5), UploadTypeWebDAV);
    EXPECT_EQ(row<NavigationCell>("Services", 2)->label(), "Log in to Google Drive");

    // The next tap signs in again; a failed sign-in changes nothing, a good one enables Drive.
    m_screen->actionLoginToGoogleDrive(*row<NavigationCell>("Services", 2));
    settle();
    ASSERT_TRUE(m_drive->finish);
    // Two controllers are the settings and the sign-in screen pushed on top of them.
    EXPECT_EQ(m_navigation->viewControllers().size(), 2u);
    // The same callback is called twice: the error must leave Drive disabled, and the nullopt that
    // follows must enable it, so a failure does not use the callback up.
    m_drive->finish(std::string("cancelled"));
    EXPECT_FALSE(Settings::isGoogleDriveEnabled());
    m_drive->finish(std::nullopt);
    EXPECT_TRUE(Settings::isGoogleDriveEnabled());
    EXPECT_EQ(row<NavigationCell>("Services", 2)->label(), "Log out from Google Drive");
}

TEST_F(SettingsViewControllerTest, DropboxLinkedRebuildsOnlyWhileShown) {
    show();
    EXPECT_FALSE(section("Automatic upload settings"));
    // Linking changes only the session; the section appears once the notification has been posted.
    linkDropbox();
    platform::NotificationCenter::defaultCenter().post(SettingsViewController::dropboxLinkedNotification);
    EXPECT_TRUE(section("Automatic upload settings"));
    // The account is unlinked before the second post, so a screen that still listened would drop
    // the section. Its staying shows that the notification was not acted on.
    m_screen->viewWillDisappear(false);
    platform::DropboxSession::shared().unlinkAll();
    platform::NotificationCenter::defaultCenter().post(SettingsViewController::dropboxLinkedNotification);
    EXPECT_TRUE(section("Automatic upload settings")) << "a hidden screen does not listen";
}

TEST_F(SettingsViewControllerTest, WithoutICloudTheSwitchFlipsBackAndOCRExclusionIsStoredInverted) {
    show();
    auto cloud = row<OnOffSwitchCell>("iCloud settings", 0);
    ASSERT_TRUE(cloud);
    // Calling the action directly skips the switch's own handling of a tap, so the new state is
    // set on the cell first, as a tap would leave it.
    cloud->setIsOn(true);
    m_screen->actionCloudSwitchTapped(*cloud);
    ASSERT_TRUE(m_screen->cloudAlert());
    EXPECT_EQ(m_screen->cloudAlert()->message(),
              "Please enable iCloud documents and data in Settings app first\n"
              "Here iCloud is the folder that icloud_container names in configuration.plist.");
    // Both halves count: the switch goes back to off, and the stored setting was not turned on
    // along the way.
    EXPECT_FALSE(cloud->isOn());
    EXPECT_FALSE(Settings::saveToCloud());
    m_screen->cloudAlert()->dismissWithClickedButtonIndex(0, false);

    auto ocr = row<OnOffSwitchCell>("PDF settings", 0);
    EXPECT_TRUE(ocr->isOn());
    ocr->setIsOn(false);
    m_screen->actionIncludeOCRToPDFs(*ocr);
    // The row says whether OCR text is included while the setting says whether it is left out, so
    // off stores true and on stores false.
    EXPECT_TRUE(Settings::exludeOCRDataFromPDF());
    ocr->setIsOn(true);
    m_screen->actionIncludeOCRToPDFs(*ocr);
    EXPECT_FALSE(Settings::exludeOCRDataFromPDF());
}

TEST_F(SettingsViewControllerTest, WithICloudTheResyncRowOpensTheWarningAndContactOpensTheRequestPage) {
    auto container = m_root + "/container";
    platform::makeDirectories(container);
    // Written before show(), since the container decides whether the Support section has its
    // second row.
    platform::PropertyList::write(platform::Value(platform::Dictionary{ { "icloud_container", container },
                                                                        { "support_host", "help.example" } }),
                                  platform::Sandbox::configurationPath());
    show();
    auto support = section("Support");
    ASSERT_EQ(support->rowCount(), 2);
    EXPECT_EQ(support->objectAtIndex(0)->tag(), SettingsViewController::contactTag);
    EXPECT_EQ(support->objectAtIndex(1)->tag(), SettingsViewController::resyncTag);

    std::vector<std::string> opened;
    // The recorder takes the target in place of a browser. It holds opened by reference, so it is
    // removed again right after the action, before that vector goes out of scope.
    platform::Launcher::setRecorder([&](const std::string& target) { opened.push_back(target); });
    m_screen->actionOpenSupport(*support->objectAtIndex(0));
    platform::Launcher::setRecorder({});
    EXPECT_EQ(opened, std::vector<std::string>{ "https://help.example/anonymous_requests/new" })
        << "no mail can be sent here";

    m_screen->actionShowResyncCloud(*support->objectAtIndex(1));
    settle();
    EXPECT_TRUE(
        std::dynamic_pointer_cast<ResyncCloudWarningViewController>(m_navigation->topViewController()));
}

// Calls done from inside signIn, so the screen has to cope with a failure that arrives before the
// call has returned.
class FailingEvernote : public EvernoteSignIn {
public:
    bool isSignedIn() override { return false; }
    void signOut() override {}
    void signIn(platform::ViewController&, std::function<void(const std::string&)> done) override {
        done("No Evernote consumer secret is configured.");
    }
};

TEST_F(SettingsViewControllerTest, SignInsWithoutKeysOrThatFailSayWhy) {
    platform::DropboxSession::shared().setUp("", "");
    SettingsNeighbours neighbours;
    neighbours.drive = m_drive;
    neighbours.evernote = std::make_shared<FailingEvernote>();
    // Passes the screen's failure callback straight to the session, so the message in the alert is
    // the session's own.
    neighbours.linkDropbox = [](platform::ViewController&, std::function<void(const std::string&)> failed) {
        platform::DropboxSession::shared().link(std::move(failed));
    };
    // Built by hand because show() passes neither an Evernote nor a Dropbox neighbour.
    m_screen = std::make_shared<SettingsViewController>(neighbours);
    m_navigation = std::make_shared<platform::NavigationController>(m_screen);
    m_window->setRootViewController(m_navigation);
    settle();
    auto services = section("Services");
    ASSERT_TRUE(services);
    // The result is a reference and cannot be null, so a label that is not found records a failure
    // and falls back to the first row. The section must therefore have at least one row.
    auto rowLabelled = [&](const std::string& label) -> TableRow& {
        for (int i = 0; i < services->rowCount(); ++i)
            if (auto cell = std::dynamic_pointer_cast<NavigationCell>(services->objectAtIndex(i));
                cell && cell->label() == label)
                return *cell;
        ADD_FAILURE() << label;
        return *services->objectAtIndex(0);
    };
    struct Case {
        std::function<void()> tap;
        const char* title;
        const char* message;
    } cases[] = {
        { [&] { m_screen->actionLoginToEvernote(rowLabelled("Log in to Evernote")); },
          "Evernote sign-in failed", "No Evernote consumer secret is configured." },
        { [&] { m_screen->actionLinkToDropbox(rowLabelled("Link Dropbox account")); },
          "Dropbox sign-in failed", "No Dropbox application key is configured." },
        { [&] {
             m_screen->actionLoginToGoogleDrive(rowLabelled("Log in to Google Drive"));
             // This assertion leaves only the lambda; the loop carries on and then checks for the
             // alert itself.
             ASSERT_TRUE(m_drive->finish);
             m_drive->finish(std::string("No Google client id is configured."));
         },
          "Google Drive sign-in failed", "No Google client id is configured." },
    };
    for (const auto& c : cases) {
        c.tap();
        settle();
        ASSERT_TRUE(m_screen->failureAlert()) << c.title;
        EXPECT_EQ(m_screen->failureAlert()->title(), c.title);
        EXPECT_EQ(m_screen->failureAlert()->message(), c.message);
        EXPECT_TRUE(m_screen->failureAlert()->isVisible()) << c.title;
        // Each alert is dismissed before the next tap so that the visibility check cannot be met
        // by an earlier one. The last dismissal also prepares the check after the loop.
        m_screen->failureAlert()->dismissWithClickedButtonIndex(0, false);
    }
    // A cancel is the user's own doing and needs no alert.
    m_screen->showSignInFailure("Dropbox", "cancelled");
    // The screen still answers the alert dismissed last, so the check is that it stays hidden, not
    // that there is none.
    EXPECT_FALSE(m_screen->failureAlert()->isVisible());
    // The Google Drive case pushed a sign-in screen, which is taken off again here.
    m_navigation->popToRootViewController(false);
}

// Writes settings.png into the test's working folder: WebDAV signed in, two categories with destinations.
// The picture shows the sections in their order, each category's row with its destination (or "Do not
// upload") on its line, the services' sign-in rows, and every text reading against its ground.
TEST_F(SettingsViewControllerTest, PictureOfTheSettings) {
    Settings::setIsWebDAVEnabled(true);
    setTarget(1, "Server", { "/dav/documents" }, UploadTypeWebDAV);
    setTarget(2, "Server", { "/dav/receipts" }, UploadTypeWebDAV);
    show();
    // The picture is written before any check, so it is there to look at when one of them fails.
    writePicture(*m_window, "settings.png");
    ReadScreen screen = readScreen(*m_window);
    for (const auto& text : screen.texts) {
        // The last row may stand half under the window's edge.
        if (text.ink.maxY() >= screen.picture.height() - 1) continue;
        // contrast is optional: without a value the text could not be made out in the picture at
        // all, which is reported apart from a contrast that is too low.
        ASSERT_TRUE(text.contrast) << text.text << " is not seen";
        EXPECT_GE(*text.contrast, text.needed) << text.text;
    }
    // Holds the lower edge of the text checked last. Each heading must start below it, so a wrong
    // order and overlapping lines both fail.
    double above = 0;
    for (const char* heading :
         { "Settings", "iCloud settings", "Upload automatically", "Automatic upload settings", "Services",
           "Log in to Evernote", "Link Dropbox account", "Log in to Google Drive" }) {
        const ReadText* text = screen.find(heading);
        ASSERT_TRUE(text) << heading;
        EXPECT_GT(text->ink.minY(), above) << heading << " is not under what comes before it";
        above = text->ink.maxY();
    }
    const ReadText* upload = screen.find("Upload automatically");
    const ReadText* services = screen.find("Automatic upload settings");
    const ReadText* off = screen.find("OFF");
    ASSERT_TRUE(off) << "the switch of automatic uploads";
    // The switch's text counts as on the same line when the two middles differ by less than half
    // the label's height: for a label 12 high, by less than 6.
    EXPECT_LT(std::abs(off->ink.midY() - upload->ink.midY()), upload->ink.size.height / 2);
    // Start again from the section's heading, because the loop above has already moved down to the
    // services' rows.
    above = services->ink.maxY();
    auto& presets = PresetManager::instance();
    // In preset order, so preset i belongs to entry i - 1: presets 1 and 2 have the WebDAV paths
    // set above, and 3 to 5 have none.
    const std::vector<std::string> destinations{ "/dav/documents", "/dav/receipts", "Do not upload",
                                                 "Do not upload", "Do not upload" };
    for (int i = 1; i <= 5; ++i) {
        const std::string name = presets.presetAt(i)->pluralName();
        const ReadText* row = screen.find(name);
        ASSERT_TRUE(row) << name;
        EXPECT_GT(row->ink.minY(), above) << name << " is not under the row before it";
        above = row->ink.maxY();
        // The destination on the row's line, right of the name.
        const ReadText* destination = nullptr;
        // "Do not upload" stands on three rows, so the text alone does not identify a destination;
        // its middle must also lie within one name's height of the row's own. The pointer stays
        // valid because screen is not changed.
        for (const auto& text : screen.texts)
            if (text.text == destinations[i - 1] && std::abs(text.ink.midY() - row->ink.midY()) < row->ink.size.height)
                destination = &text;
        ASSERT_TRUE(destination) << name << " shows no \"" << destinations[i - 1] << "\"";
        // Left edges are compared, so the destination must begin further right than the name
        // begins.
        EXPECT_GT(destination->ink.minX(), row->ink.minX()) << name;
    }
}

}  // namespace
}  // namespace folivan::testing

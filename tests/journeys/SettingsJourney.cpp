// Settings from the library: its rows are there and "Close" takes the person back.
#include "tests/journeys/Journey.h"

namespace folivan::testing {
namespace {

using SettingsJourney = Journey;

TEST_F(SettingsJourney, SettingsShowsItsRowsAndCloseGoesBackToTheLibrary) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Settings"));
    for (const char* row : { "Upload automatically", "Log in to Evernote", "Link Dropbox account",
                             "Log in to Google Drive", "WebDAV account", "Include OCR data", "Contact us" })
        ASSERT_TRUE(waitFor(row, 10)) << row;
    keepPicture("settings");
    ASSERT_TRUE(tap("Close"));
    EXPECT_TRUE(waitGone("Upload automatically", 10)) << "Settings stays open after \"Close\"";
    ASSERT_TRUE(waitFor("Import", 10)) << "the library is back";
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(SettingsJourney, TheAppListWithoutAServiceSaysSo) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("More"));
    ASSERT_TRUE(waitFor("The app list service is not configured: configuration.plist needs app_list_url."));
    keepPicture("answer");
    ASSERT_TRUE(tap("Ok"));
    EXPECT_TRUE(waitGone("Ok"));
    ASSERT_TRUE(waitFor("More Great Apps"));
    // The back button names the library by its category, as the library called itself once shown.
    std::optional<ShownView> back;
    ASSERT_TRUE(waitUntil(
        [&] {
            back.reset();
            for (const auto& view : views().ofType("Button"))
                if (view.reachable && view.frame.origin.y < 88 && view.label != "More Great Apps")
                    back = view;
            return back && back->label == "Documents";
        },
        10))
        << "the back button reads \"" << (back ? back->label : "") << "\"";
    ASSERT_TRUE(tap("Documents"));
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(SettingsJourney, OnATabletSettingsIsASheetThatKeepsTheLibraryBesideItFromTouches) {
    configuration()["device_model"] = "iPad3,4";
    configuration()["device_idiom"] = "tablet";
    configuration()["screen_width"] = 768.0;
    configuration()["screen_height"] = 1024.0;
    ASSERT_TRUE(fillLibrary(3));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 3; }, 10)) << tiles().size() << " stacks shown";
    ASSERT_TRUE(standing("Import"));
    std::vector<ShownView> stacks = tiles();
    ASSERT_TRUE(tap("Settings"));
    ASSERT_TRUE(standing("Upload automatically"));
    keepPicture("sheet");
    // The sheet stands in the middle over part of the library; a person still sees a corner of a stack
    // beside it, and clicks there.
    std::optional<platform::Rect> sheet;
    for (const auto& view : views().ofType("NavigationView"))
        if (view.frame.size.width < views().windowSize().width) sheet = view.frame;
    ASSERT_TRUE(sheet) << "no sheet smaller than the window";
    std::optional<platform::Point> beside;
    for (const auto& stack : stacks)
        if (platform::Point corner{ stack.frame.origin.x + 12, stack.frame.origin.y + 12 };
            !sheet->contains(corner))
            beside = corner;
    ASSERT_TRUE(beside) << "every stack is under the sheet";
    desktop().click(*beside);
    // The click went nowhere: the sheet is still there, and closed, it leaves the library as it was.
    EXPECT_TRUE(standing("Upload automatically"));
    ASSERT_TRUE(tap("Close"));
    EXPECT_TRUE(waitGone("Upload automatically"));
    ASSERT_TRUE(waitFor("ATOZ")) << "the library is not back; shown:" << views().reachableNames();
    EXPECT_FALSE(views().reachable("Details")) << "a stack opened behind the sheet";
    EXPECT_EQ(tiles().size(), 3u);
    keepPicture();
}

TEST_F(SettingsJourney, ContactUsNamesTheMissingSupportAddress) {
    // Mail is set up (an outbox and a sender), but no address to write to and no support site.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Settings"));
    ASSERT_TRUE(tap("Contact us"));
    std::optional<ShownView> alert;
    ASSERT_TRUE(waitUntil(
        [&] { return (alert = views().reachableStartingWith("Support is not set up")).has_value(); }, 10))
        << "no alert; shown:" << views().reachableNames();
    std::string message = alert ? alert->label + alert->text : "";
    EXPECT_NE(message.find("settings_support_address"), std::string::npos) << message;
    EXPECT_NE(message.find("support_host"), std::string::npos) << message;
    EXPECT_EQ(message.find("mail_outbox"), std::string::npos)
        << "it blames a mail key that is set: " << message;
    EXPECT_EQ(message.find("mail_sender"), std::string::npos)
        << "it blames a mail key that is set: " << message;
    keepPicture("answer");
    ASSERT_TRUE(tap("Ok"));
    EXPECT_TRUE(waitGone("Ok"));
    EXPECT_TRUE(answers("Close"));
    keepPicture();
}

TEST_F(SettingsJourney, DraggingTheWebDAVFormEndsTheEditingOfItsField) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Settings"));
    ASSERT_TRUE(tap("WebDAV account"));
    auto field = [&] {
        for (const auto& shown : views().ofType("TextField"))
            if (shown.text.starts_with("anna")) return std::optional<ShownView>(shown);
        return std::optional<ShownView>();
    };
    // The click on the field and the keys after it reach a busy program at once: the keys still go in.
    auto username = standing("username");
    ASSERT_TRUE(username);
    whileTheProgramStands([&] {
        desktop().click(username->centre());
        type("anna");
    });
    ASSERT_TRUE(waitUntil([&] { return field() && field()->text == "anna"; }, 10))
        << "the keys typed right after the click did not all reach the field";
    // A drag of the form, as a person scrolls it: the field stops taking the keys.
    auto row = waitFor("Remove account credentials");
    ASSERT_TRUE(row);
    desktop().drag(row->centre(), { row->centre().x, row->centre().y - 150 }, 12);
    type("xyz");
    waitUntil([] { return false; }, 0.3);
    keepPicture("dragged");
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text, "anna") << "the keys typed after the drag still went into the field";
    EXPECT_TRUE(answers("Settings"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing

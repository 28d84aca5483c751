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
        EXPECT_TRUE(waitFor(row, 10)) << row;
    keepPicture("settings");
    ASSERT_TRUE(tap("Close"));
    EXPECT_TRUE(waitGone("Upload automatically", 10)) << "Settings stays open after \"Close\"";
    EXPECT_TRUE(waitFor("Import", 10)) << "the library is back";
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(SettingsJourney, TheAppListWithoutAServiceSaysSo) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("More"));
    EXPECT_TRUE(waitFor("The app list service is not configured."));
    keepPicture("answer");
    ASSERT_TRUE(tap("Ok"));
    EXPECT_TRUE(waitGone("Ok"));
    ASSERT_TRUE(waitFor("More Great Apps"));
    ASSERT_TRUE(tap("Back"));
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(SettingsJourney, DraggingTheWebDAVFormEndsTheEditingOfItsField) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Settings"));
    ASSERT_TRUE(tap("WebDAV account"));
    ASSERT_TRUE(tap("username"));
    type("anna");
    auto fieldText = [&] {
        for (const auto& field : views().ofType("TextField"))
            if (field.text == "anna" || field.text.starts_with("anna")) return field.text;
        return std::string();
    };
    ASSERT_TRUE(waitUntil([&] { return fieldText() == "anna"; }, 10));
    // A drag of the form, as a person scrolls it: the field stops taking the keys.
    auto row = waitFor("Remove account credentials");
    ASSERT_TRUE(row);
    desktop().drag(row->centre(), { row->centre().x, row->centre().y - 150 }, 12);
    waitUntil([] { return false; }, 0.3);
    type("xyz");
    waitUntil([] { return false; }, 0.3);
    keepPicture("dragged");
    EXPECT_EQ(fieldText(), "anna") << "the keys typed after the drag still went into the field";
    EXPECT_TRUE(answers("Settings"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing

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
        EXPECT_TRUE(waitFor(row, 5)) << row;
    keepPicture("settings");
    ASSERT_TRUE(tap("Close"));
    EXPECT_TRUE(waitGone("Upload automatically", 5)) << "Settings stays open after \"Close\"";
    EXPECT_TRUE(waitFor("Import", 5)) << "the library is back";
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

}  // namespace
}  // namespace folivan::testing

// Recognition from the details screen and the sequence after which the library once stopped reacting:
// three pages recognised, their text shown, a search, Edit during the search, Cancel, Edit off. The main
// loop watchdog is on in every journey; here a stuck loop fails the journey.
#include "tests/journeys/Journey.h"

namespace folivan::testing {
namespace {

using RecognitionJourney = Journey;

TEST_F(RecognitionJourney, AfterRecognitionTextSearchAndEditTheLibraryKeepsAnswering) {
    ASSERT_NO_FATAL_FAILURE(launch());
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(shootPage());
        if (page < 3) {
            ASSERT_TRUE(tap("Add Page"));
            ASSERT_TRUE(waitGone("Add Page"));
        }
    }
    ASSERT_TRUE(tap("View document"));
    ASSERT_TRUE(tap("Details"));
    ASSERT_TRUE(tap("OCR document with language"));
    ASSERT_TRUE(tap("English"));
    // Each page's recognition may take long on a loaded machine: the bound is on a page, not on the three.
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(waitUntil([&] { return logLinesWith("OCR processing finished for") >= page; }, 90))
            << "recognition of page " << page;
    }
    ASSERT_TRUE(tap("Show OCR")) << "once the three pages are recognised";
    auto text = waitFor("OCR text");
    ASSERT_TRUE(text);
    keepPicture("text");
    ASSERT_TRUE(tap("Close"));
    ASSERT_TRUE(tap("Back"));
    ASSERT_TRUE(tap("Close"));
    ASSERT_TRUE(waitFor("Import"));
    ASSERT_TRUE(tap("Search"));
    ASSERT_TRUE(waitFor("Cancel"));
    type("text");
    ASSERT_TRUE(tap("Edit"));
    keepPicture("edit-during-search");
    ASSERT_TRUE(tap("Cancel"));
    ASSERT_TRUE(waitGone("Cancel"));
    ASSERT_TRUE(tap(views().reachable("Done") ? "Done" : "Edit"));
    for (const char* name : { "ATOZ", "time", "Receipts", "Documents" }) EXPECT_TRUE(answers(name)) << name;
    keepPicture();
    EXPECT_EQ(stuckMainLoopReports(), "") << "the main loop stood still";
}

}  // namespace
}  // namespace folivan::testing

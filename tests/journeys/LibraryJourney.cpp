// The library: searching, its Edit button, a photo imported from the Camera Roll through the crop editor,
// a document's details, and its thumbnail after the page is turned.
#include <cmath>
#include <filesystem>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"
#include "tests/journeys/InvoicePhoto.h"
#include "tests/journeys/Journey.h"
#include "tests/journeys/PhotoImportJourney.h"
#include "tests/ocr/DrawnPage.h"

namespace folivan::testing {
namespace {

class LibraryJourney : public PhotoImportJourney {
protected:
    // Back to the library, whatever each screen calls its way back (title names the document).
    void backToLibrary(const std::string& title = "Untitled") {
        // The library's Import button is shown disabled while the library reloads: it is there, and its
        // Close would go on to the camera.
        for (int step = 0; step < 10 && views().named("Import").empty(); ++step) {
            bool tapped = false;
            for (const std::string& back : { std::string("Close"), std::string("Back"), title,
                                             std::string("Untitled"), std::string("Documents") })
                for (const auto& control : views().named(back))
                    if (!tapped && control.type == "Button" && control.reachable &&
                        control.frame.origin.y < 100) {
                        desktop().click(control.centre());
                        tapped = true;
                    }
            // A screen sliding away takes longer on a slow machine; a click during the slide is lost.
            waitUntil([&] { return views().reachable("Import").has_value(); }, 1.5);
        }
        ASSERT_TRUE(waitFor("Import"));
    }

    // A photo imported as a new document under Documents, opened once its page is ready, and its details
    // shown with the category row naming the category.
    void openDetailsOfImportedDocument() {
        ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
        ASSERT_NO_FATAL_FAILURE(fileUnder("Documents"));
        ASSERT_NO_FATAL_FAILURE(closeImportMenu());
        ASSERT_TRUE(waitUntil([&] { return tiles().size() == 1; }, 10));
        ASSERT_NO_FATAL_FAILURE(waitForReadyPages());
        ASSERT_TRUE(standing("Import"));
        desktop().click(tiles().front().centre());
        ASSERT_TRUE(tap("Details"));
        ASSERT_TRUE(waitFor("Document")) << "shown:" << views().reachableNames();
    }

    // Details rebuilds its form, closing the keyboard, whenever the store changes, as it does while the
    // page is processed: it is opened once the document's pages are ready.
    void waitForReadyPages() {
        ASSERT_TRUE(waitUntil(
            [&] {
                return storeNumber("SELECT COUNT(*) FROM \"Page\" WHERE \"stateIsReady\" = 0") == 0 &&
                       storeNumber("SELECT COUNT(*) FROM \"Page\"") > 0;
            },
            60))
            << "the pages were not processed";
    }
};

TEST_F(LibraryJourney, TheSortControlOrdersTheStacksByNameOrByTimeAndKeepsTheChoice) {
    // Four documents about 17 hours apart, the newest first, all of the middle of January 2025.
    ASSERT_TRUE(fillLibrary(4, { "cherry", "apple", "", "Banana" }));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    const std::vector<std::string> byTime{ "cherry", "apple", "", "Banana" };
    // By name, whatever the case, and a document without a name after every named one.
    const std::vector<std::string> byName{ "apple", "Banana", "cherry", "" };
    auto shows = [&](const std::vector<std::string>& order) {
        return waitUntil([&] { return tiles().size() == order.size() && tileTitles() == order; }, 10);
    };
    auto titles = [&] {
        std::string shown;
        for (const auto& title : tileTitles()) shown += " \"" + title + "\"";
        return shown;
    };
    EXPECT_TRUE(shows(byTime)) << "a new user's library is not by time, newest first:" << titles();
    // By time each month has its label over its stacks; by name there are none.
    ASSERT_TRUE(waitFor("January 2025", 5)) << "no month label by time";
    keepPicture("by-time");
    ASSERT_TRUE(tap("ATOZ"));
    EXPECT_TRUE(shows(byName)) << "by name the library shows" << titles();
    EXPECT_TRUE(waitGone("January 2025", 5)) << "a month label by name";
    EXPECT_EQ(setting("stored_sorting_mode").integerValue(), 1) << "the choice of name is not kept";
    keepPicture("by-name");
    ASSERT_TRUE(tap("time"));
    EXPECT_TRUE(shows(byTime)) << "back by time the library shows" << titles();
    ASSERT_TRUE(waitFor("January 2025", 5)) << "no month label back by time";
    EXPECT_EQ(setting("stored_sorting_mode").integerValue(), 0) << "the choice of time is not kept";
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(LibraryJourney, CancelOnTheSearchBarClearsItsTextAndTheTabsStayInSight) {
    ASSERT_TRUE(fillLibrary(3));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    auto field = [&] {
        auto fields = views().ofType("TextField");
        return fields.empty() ? std::optional<ShownView>() : fields.back();
    };
    // The tab of the category shown, as a person sees it: reached by a touch, not under another view.
    auto tab = [&] {
        for (const auto& view : views().named("Documents"))
            if (view.type == "Segment" && view.reachable) return std::optional<ShownView>(view);
        return std::optional<ShownView>();
    };
    ASSERT_TRUE(standing("Import"));
    ASSERT_TRUE(waitUntil([&] { return tab().has_value() && tiles().size() == 3; }));
    const platform::Rect tabs = tab()->frame;
    ASSERT_TRUE(tap("Search"));
    ASSERT_TRUE(waitUntil([&] { return field().has_value(); }, 10));
    // The search looks in one category: its tab stays in sight, under the search bar.
    EXPECT_TRUE(waitUntil(
        [&] {
            return tab() && tab()->frame.origin.y >= field()->frame.origin.y + field()->frame.size.height;
        },
        5))
        << "the search bar covers the category tabs; shown:" << views().reachableNames();
    keepPicture("searching");
    type("Meeting");
    ASSERT_TRUE(waitUntil([&] { return field() && field()->text == "Meeting"; }, 10)) << field()->text;
    ASSERT_TRUE(tap("Cancel"));
    ASSERT_TRUE(waitGone("Cancel"));
    // The library is back as it was: the tabs where they stood and the stacks under them, also after a
    // change of tab.
    auto tabsBack = [&] {
        auto now = tab();
        return now && std::abs(now->frame.origin.y - tabs.origin.y) < 1 && tiles().size() == 3;
    };
    EXPECT_TRUE(waitUntil(tabsBack, 5)) << "after the search the tabs stand at "
                                        << (tab() ? tab()->frame.origin.y : -1) << ", not " << tabs.origin.y;
    keepPicture("cancelled");
    EXPECT_TRUE(showCategory("Receipts", [&] { return tiles().empty(); }));
    EXPECT_TRUE(showCategory("Documents", [&] { return tiles().size() == 3; }));
    EXPECT_TRUE(waitUntil(tabsBack, 5)) << "after a change of tab the tabs stand at "
                                        << (tab() ? tab()->frame.origin.y : -1) << ", not " << tabs.origin.y;
    ASSERT_TRUE(tap("Search"));
    ASSERT_TRUE(waitFor("Cancel"));
    type("Meeting");
    ASSERT_TRUE(waitUntil([&] { return field() && field()->text.ends_with("Meeting"); }, 10));
    keepPicture("second-search");
    EXPECT_EQ(field()->text, "Meeting") << "the cancelled search's text stayed in the field";
    // Searched with the return key, the keyboard goes and the bar stays with its own "Cancel".
    desktop().key("Return");
    ASSERT_TRUE(waitUntil([&] {
        int shown = 0;
        for (const auto& view : views().named("Cancel")) shown += view.type == "Button" && view.reachable;
        return shown == 1;
    }));
    ASSERT_TRUE(tap("Cancel"));
    ASSERT_TRUE(waitGone("Cancel"));
    EXPECT_TRUE(waitUntil(tabsBack, 5)) << "after the second search the tabs stand at "
                                        << (tab() ? tab()->frame.origin.y : -1) << ", not " << tabs.origin.y;
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(LibraryJourney, TheEditButtonReadsDoneWhileEditing) {
    // With a document in it: an empty library has nothing to edit and leaves edit mode by itself.
    ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
    ASSERT_NO_FATAL_FAILURE(fileUnder());
    ASSERT_NO_FATAL_FAILURE(closeImportMenu());
    ASSERT_TRUE(waitUntil([&] { return !tiles().empty(); }, 10));
    ASSERT_TRUE(tap("Edit"));
    ASSERT_TRUE(waitFor("Done", 10)) << "editing, the button still reads \"Edit\"";
    keepPicture("editing");
    ASSERT_TRUE(tap("Done"));
    ASSERT_TRUE(waitFor("Edit", 10));
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(LibraryJourney, InEditModeTheDeleteBadgesLeaveTheTitlesClearAndAPageShowsItsWholeTitle) {
    // The newest first, of one page, and named at length; the others have more pages.
    ASSERT_TRUE(
        fillLibrary(4, { "Quarterly report 2026", "Minutes of the board", "Receipts of May", "Notes" }));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 4; }));
    ASSERT_TRUE(tap("Edit"));
    ASSERT_TRUE(waitFor("Done"));
    auto badges = [&] {
        std::vector<ShownView> shown;
        for (const auto& view : views().named("Delete"))
            if (view.type == "Button" && view.reachable) shown.push_back(view);
        return shown;
    };
    ASSERT_TRUE(waitUntil([&] { return badges().size() == 4; })) << "shown:" << views().reachableNames();
    ASSERT_TRUE(standing("Done"));
    for (const auto& badge : badges())
        for (const auto& title : views().ofType("ThumbnailLabel"))
            EXPECT_FALSE(badge.frame.intersects(title.frame))
                << "a delete badge at " << platform::stringFromRect(badge.frame) << " covers the title \""
                << title.text << "\" at " << platform::stringFromRect(title.frame);
    keepPicture("editing");
    ASSERT_TRUE(tap("Done"));
    ASSERT_TRUE(waitFor("Edit"));
    ASSERT_TRUE(standing("Import"));
    desktop().click(tiles().front().centre());
    ASSERT_TRUE(waitFor("Details"));
    // The bar has room for the whole name: none of it is cut.
    std::optional<ShownView> title;
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& view : views().named("Quarterly report 2026"))
            if (view.type == "Label" && view.reachable) title = view;
        return title.has_value();
    })) << "shown:"
        << views().reachableNames();
    ASSERT_TRUE(standing("Details"));
    for (const auto& view : views().named("Quarterly report 2026"))
        for (const auto& cut : view.cutTexts)
            ADD_FAILURE() << "the title \"" << cut << "\" is drawn cut short";
    keepPicture();
}

TEST_F(LibraryJourney, AnImportedPhotoKeepsItsProportionsInTheCropEditorAndASecondComesThroughTheSameMenu) {
    ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
    // The editor's picture is the photo's magenta ground; wait until it is drawn.
    platform::Rect box;
    auto editor = views().ofType("GLView");
    ASSERT_FALSE(editor.empty());
    platform::Rect area = editor.back().frame;
    waitUntil([&] { return (box = magentaBox(desktop().picture(), area)).size.width > 0; }, 10);
    keepPicture("crop-editor");
    ASSERT_GT(box.size.height, 0) << "the photo is drawn in the crop editor";
    EXPECT_NEAR(box.size.width / box.size.height, 1600.0 / 1200, 0.03)
        << "drawn " << box.size.width << " x " << box.size.height << " in the " << area.size.width << " x "
        << area.size.height << " editor";
    // Aspect fit: the whole photo, as large as the editor allows.
    EXPECT_TRUE(std::abs(box.size.width - area.size.width) <= 2 ||
                std::abs(box.size.height - area.size.height) <= 2)
        << "drawn " << box.size.width << " x " << box.size.height;
    ASSERT_NO_FATAL_FAILURE(fileUnder());
    // The menu is back and waits for the next photo: the same one again, as a receipt.
    ASSERT_FALSE(waitGone("Camera Roll", 2)) << "the import menu closed by itself";
    ASSERT_NO_FATAL_FAILURE(pickFromCameraRoll());
    ASSERT_NO_FATAL_FAILURE(fileUnder("Receipts"));
    ASSERT_NO_FATAL_FAILURE(closeImportMenu());
    EXPECT_TRUE(waitUntil([&] { return storeNumber("SELECT COUNT(*) FROM \"Document\"") == 2; }, 10))
        << "the two photos are not two documents";
    EXPECT_EQ(storeNumber("SELECT COUNT(DISTINCT \"categoryUUID\") FROM \"Document\""), 2);
    ASSERT_TRUE(waitUntil([&] { return !tiles().empty(); }, 10)) << "the library shows no document";
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(LibraryJourney, DetailsRenamesTheDocumentAndTheBackButtonSaysTheNewName) {
    ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
    ASSERT_NO_FATAL_FAILURE(fileUnder());
    ASSERT_NO_FATAL_FAILURE(closeImportMenu());
    ASSERT_TRUE(waitUntil([&] { return !tiles().empty(); }, 10));
    // The thumbnail is clicked once the library stands still, where a person sees it.
    ASSERT_TRUE(standing("Import"));
    ASSERT_NO_FATAL_FAILURE(waitForReadyPages());
    desktop().click(tiles().front().centre());
    ASSERT_TRUE(tap("Details"));
    ASSERT_TRUE(tap("Enter title for the document."));
    type("Meeting notes");
    desktop().key("Return");
    ASSERT_TRUE(waitUntil([&] { return !views().named("Meeting notes").empty(); }, 10));
    // The back button of the details screen names the document it goes back to.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& view : views().named("Meeting notes"))
                if (view.type == "Button" && view.frame.origin.y < 88) return true;
            return false;
        },
        3))
        << "the back button still reads \"Untitled\"";
    keepPicture("renamed");
    EXPECT_TRUE(answers("Category"));
    keepPicture();
}

TEST_F(LibraryJourney, ACategoryChosenInDetailsIsStoredAndTheLibraryFilesTheDocumentThere) {
    // The category row names the category the document was filed under.
    ASSERT_NO_FATAL_FAILURE(openDetailsOfImportedDocument());
    ASSERT_TRUE(tap("Category"));
    ASSERT_TRUE(waitFor("Select Category"));
    ASSERT_TRUE(tap("Biz Cards"));
    // Back in details, the row names the new category, and the store keeps it.
    EXPECT_TRUE(waitGone("Select Category"));
    ASSERT_TRUE(waitFor("Biz Card")) << "shown:" << views().reachableNames();
    keepPicture("category-chosen");
    ASSERT_TRUE(waitUntil(
        [&] {
            return storeNumber(
                       "SELECT COUNT(*) FROM \"Document\" WHERE \"categoryUUID\" = "
                       "'7885C565-3E25-40A0-A4BE-9BB9E577378F'") == 1;
        },
        10))
        << "the store does not file the document as a business card";
    ASSERT_NO_FATAL_FAILURE(backToLibrary());
    // The library is still on its documents, which no longer hold it (the empty category shows its
    // picture in the middle, lines at half strength on the dark ground); the business cards do.
    ASSERT_TRUE(waitUntil([&] { return tiles().empty(); }, 10))
        << "the business card stays among the documents";
    auto middleShowsAPicture = [&] {
        platform::Bitmap picture = desktop().picture();
        int light = 0;
        for (int y = picture.height() / 2 - 80; y < picture.height() / 2 + 80; ++y)
            for (int x = picture.width() / 2 - 80; x < picture.width() / 2 + 80; ++x) {
                const std::uint8_t* p = picture.row(y) + 4 * x;
                light += p[0] > 60 && p[1] > 60 && p[2] > 60;
            }
        return light > 400;
    };
    ASSERT_TRUE(waitUntil(middleShowsAPicture, 5)) << "the empty category shows nothing";
    keepPicture("empty-category");
    EXPECT_TRUE(showCategory("Biz Cards", [&] { return tiles().size() == 1; }))
        << "the business cards do not show it";
    keepPicture("filed");
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(LibraryJourney, ATapOnACategoryBeforeThePickerIsShownChoosesNothing) {
    ASSERT_NO_FATAL_FAILURE(openDetailsOfImportedDocument());
    auto filed = storeText("SELECT \"categoryUUID\" FROM \"Document\"");
    ASSERT_TRUE(filed);
    // Where the picker shows "Whiteboards", learnt on a first visit that picks the category it has.
    ASSERT_TRUE(tap("Category"));
    auto whiteboards = standing("Whiteboards");
    ASSERT_TRUE(whiteboards) << "shown:" << views().reachableNames();
    ASSERT_TRUE(tap("Documents"));
    auto category = standing("Category");
    ASSERT_TRUE(category);
    ASSERT_TRUE(waitGone("Select Category"));
    // The program stands while a person clicks "Category" and at once where "Whiteboards" will be: the
    // second click comes before the picker is shown, and is aimed at the details a person still sees.
    whileTheProgramStands([&] {
        desktop().click(category->centre());
        desktop().click(whiteboards->centre());
    });
    ASSERT_TRUE(waitFor("Select Category")) << "shown:" << views().reachableNames();
    EXPECT_TRUE(standing("Whiteboards")) << "the picker closed on the blind click";
    keepPicture("picker");
    EXPECT_EQ(storeText("SELECT \"categoryUUID\" FROM \"Document\""), filed)
        << "the blind click filed the document under another category";
    // Seen, the picker takes the click.
    ASSERT_TRUE(tap("Whiteboards"));
    EXPECT_TRUE(waitGone("Select Category"));
    EXPECT_TRUE(
        waitUntil([&] { return storeText("SELECT \"categoryUUID\" FROM \"Document\"") != filed; }, 10))
        << "the seen picker did not file the document anew";
    keepPicture();
}

TEST_F(LibraryJourney, SearchFindsADocumentByItsTitleAndByARecognisedWord) {
    ASSERT_TRUE(writeInvoicePhoto(folder() + "/photos/invoice.jpg"));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(tap("Camera Roll"));
    ASSERT_TRUE(tap("invoice.jpg"));
    ASSERT_TRUE(waitFor("Manual Crop"));
    ASSERT_NO_FATAL_FAILURE(fileUnder());
    ASSERT_NO_FATAL_FAILURE(closeImportMenu());
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 1; }, 10));
    ASSERT_NO_FATAL_FAILURE(waitForReadyPages());
    desktop().click(tiles().front().centre());
    ASSERT_TRUE(tap("Details"));
    ASSERT_TRUE(tap("Enter title for the document."));
    type("Ledger");
    desktop().key("Return");
    ASSERT_TRUE(tap("OCR document with language"));
    ASSERT_TRUE(tap("English"));
    ASSERT_TRUE(tap("Show OCR", 1, 60));
    ASSERT_TRUE(waitUntil(
        [&] {
            auto text = views().ofType("TextView");
            return !text.empty() && text.back().text.find("budget") != std::string::npos;
        },
        30))
        << "the recognised text shown";
    keepPicture("recognised");
    ASSERT_NO_FATAL_FAILURE(backToLibrary("Ledger"));
    auto search = [&](const std::string& words) {
        auto fields = views().ofType("TextField");
        if (fields.empty()) {
            EXPECT_TRUE(tap("Search"));
            waitUntil([&] { return !(fields = views().ofType("TextField")).empty(); }, 10);
        }
        if (fields.empty()) return -1;
        desktop().click(fields.back().centre());
        for (size_t i = 0; i < fields.back().text.size() + 2; ++i) desktop().key("BackSpace");
        type(words);
        waitUntil(
            [&] {
                auto now = views().ofType("TextField");
                return !now.empty() && now.back().text == words;
            },
            5);
        // The results settle once the list stops changing.
        size_t shown = 99;
        waitUntil(
            [&] {
                size_t now = tiles().size();
                bool same = now == shown;
                shown = now;
                return same;
            },
            5);
        waitUntil([] { return false; }, 0.5);
        return static_cast<int>(tiles().size());
    };
    EXPECT_EQ(search("Ledger"), 1) << "by title";
    EXPECT_EQ(search("suppliers"), 1) << "by a recognised word";
    EXPECT_EQ(search("suplliers"), 1) << "by a recognised word with a slip";
    keepPicture("found");
    EXPECT_EQ(search("zebra"), 0) << "a word the document does not have";
    ASSERT_TRUE(tap("Cancel"));
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing

// The camera screen: shooting the generated page by hand and by itself, the dialog after the shot,
// choosing a category by its dots, and the screen turned on its side.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/foundation/Sandbox.h"
#include "tests/journeys/Journey.h"
#include "tests/support/RefusingFolder.h"

namespace folivan::testing {
namespace {

using CameraJourney = Journey;

// The centres of the dots a page control draws: runs of light pixels along its middle row.
std::vector<platform::Point> dotsIn(const platform::Bitmap& picture, const platform::Rect& control) {
    std::vector<platform::Point> dots;
    int y = static_cast<int>(control.origin.y + control.size.height / 2);
    if (picture.isNull() || y < 0 || y >= picture.height()) return dots;
    int start = -1;
    int from = std::max(0, static_cast<int>(control.origin.x));
    int to = std::min(picture.width(), static_cast<int>(control.origin.x + control.size.width));
    for (int x = from; x <= to; ++x) {
        const std::uint8_t* p = picture.row(y) + 4 * std::min(x, picture.width() - 1);
        bool light = x < to && p[0] > 90 && p[1] > 90 && p[2] > 90;
        if (light && start < 0) start = x;
        if (!light && start >= 0) {
            dots.push_back({ (start + x - 1) / 2.0, static_cast<double>(y) });
            start = -1;
        }
    }
    return dots;
}

// Whether a light line runs along the foot of the row: the rows just above its lower edge against those
// a little higher, across the middle of its width.
bool lineAtFoot(const platform::Bitmap& picture, const platform::Rect& row) {
    auto brightness = [&](int y) {
        double sum = 0;
        int count = 0;
        for (int x = static_cast<int>(row.origin.x + row.size.width * 0.25);
             x < static_cast<int>(row.origin.x + row.size.width * 0.75); ++x) {
            if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) continue;
            const std::uint8_t* p = picture.row(y) + 4 * x;
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++count;
        }
        return count ? sum / count : 0;
    };
    const int foot = static_cast<int>(row.origin.y + row.size.height);
    double line = 0;
    for (int y = foot - 3; y <= foot; ++y) line = std::max(line, brightness(y));
    return line - brightness(foot - 12) > 40;
}

// The row of the dialog so named (its cell, the widest view of that name).
std::optional<ShownView> rowNamed(const ShownViews& shown, const std::string& name) {
    std::optional<ShownView> row;
    for (const auto& view : shown.named(name))
        if (!row || view.frame.size.width > row->frame.size.width) row = view;
    return row;
}

TEST_F(CameraJourney, ATapOnACategoryDotChoosesThatCategory) {
    ASSERT_NO_FATAL_FAILURE(launch());
    auto controls = views().ofType("PageControl");
    ASSERT_EQ(controls.size(), 1u);
    // The window may show before its first full drawing on a loaded machine: the dots are waited for.
    std::vector<platform::Point> dots;
    ASSERT_TRUE(waitUntil(
        [&] {
            dots = dotsIn(desktop().picture(), controls[0].frame);
            return dots.size() >= 3u;
        },
        10))
        << "the category dots are drawn: " << dots.size() << " seen";
    // The category's name is the label just above the dots.
    auto categoryName = [&] {
        for (const auto& view : views().ofType("Label"))
            if (view.frame.origin.y + view.frame.size.height <= controls[0].frame.origin.y + 1 &&
                view.frame.origin.y + view.frame.size.height >= controls[0].frame.origin.y - 60 &&
                !view.text.empty())
                return view.text;
        return std::string();
    };
    std::string first = categoryName();
    ASSERT_FALSE(first.empty());
    desktop().click(dots[2]);
    ASSERT_TRUE(waitUntil([&] { return categoryName() != first; }, 10))
        << "the tap on the third of " << dots.size() << " dots left the category at \"" << first << "\"";
    std::string third = categoryName();
    keepPicture("third-dot");
    desktop().click(dots[0]);
    ASSERT_TRUE(waitUntil([&] { return categoryName() == first; }, 10))
        << "the first dot's tap: " << categoryName();
    EXPECT_NE(third, first);
    EXPECT_TRUE(answers("Documents"));
    keepPicture();
}

TEST_F(CameraJourney, TurnedOnItsSideTheCameraScreenFillsTheTurnedScreen) {
    ASSERT_NO_FATAL_FAILURE(launch());
    platform::Rect upright = desktop().windowFrame();
    desktop().key("Right", true);
    ASSERT_TRUE(waitUntil([&] { return desktop().windowFrame().size.width > upright.size.width; }, 10))
        << "the window did not turn";
    // The window becomes the phone's screen turned: its sides swap.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto shown = views();
            return shown.windowSize().width == upright.size.height && shown.reachable("Documents");
        },
        5));
    platform::Rect turned = desktop().windowFrame();
    EXPECT_EQ(turned.size.width, upright.size.height);
    EXPECT_EQ(turned.size.height, upright.size.width);
    auto shown = views();
    // Every control of the toolbar is whole inside the window, and the flash button is there.
    for (const char* name : { "Documents", "Take photo" }) {
        auto control = shown.reachable(name);
        ASSERT_TRUE(control) << name;
        EXPECT_GE(control->frame.origin.x, 0) << name;
        EXPECT_LE(control->frame.origin.x + control->frame.size.width, turned.size.width) << name;
        EXPECT_LE(control->frame.origin.y + control->frame.size.height, turned.size.height) << name;
        for (const auto& label : shown.named(name == std::string("Take photo") ? "Shoot" : name))
            if (label.type == "Label") {
                EXPECT_GE(label.frame.origin.x, 0) << name << "'s text is cut off";
            }
    }
    auto flash = shown.ofType("ExpandyButton");
    ASSERT_EQ(flash.size(), 1u) << "the flash button is shown";
    EXPECT_TRUE(flash[0].reachable);
    EXPECT_GT(flash[0].frame.size.width, 0);
    keepPicture("turned");
    desktop().key("Left", true);
    ASSERT_TRUE(waitUntil([&] { return desktop().windowFrame().size == upright.size; }, 10)) << "turned back";
    EXPECT_TRUE(answers("Documents"));
    keepPicture();
}

TEST_F(CameraJourney, AShotByHandOffersTheDialogAndEachButtonDoesItsPart) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(shootPage());
    ASSERT_TRUE(standing("View document"));
    platform::Bitmap dialog = keepPicture("dialog");
    // Lines part the rows of a group; none under the last row, which would start a row that is not there.
    auto first = rowNamed(views(), "New document"), last = rowNamed(views(), "View document");
    ASSERT_TRUE(first && last);
    EXPECT_TRUE(lineAtFoot(dialog, first->frame)) << "no line between \"New document\" and \"Add Page\"";
    EXPECT_FALSE(lineAtFoot(dialog, last->frame)) << "a line under \"View document\" starts an empty row";
    // "New document": the dialog goes, the camera is back for the next page.
    ASSERT_TRUE(tap("New document"));
    ASSERT_TRUE(waitGone("New document"));
    ASSERT_TRUE(waitFor("Take photo"));
    // "Add Page": a second shot joins the first one's document.
    ASSERT_TRUE(shootPage());
    ASSERT_TRUE(tap("Add Page"));
    ASSERT_TRUE(waitGone("Add Page"));
    ASSERT_TRUE(shootPage());
    // A document of two pages opens as the curtain over its pages.
    ASSERT_TRUE(tap("View document"));
    ASSERT_TRUE(waitUntil(
        [&] {
            int tiles = 0;
            for (const auto& view : views().ofType("ThumbnailButton")) tiles += view.reachable;
            return tiles == 2;
        },
        5))
        << "the document viewed shows the two pages shot into it; shown:" << views().reachableNames();
    keepPicture("curtain");
    // The store holds the two documents: the first shot alone, the two others together.
    ASSERT_TRUE(waitUntil([&] { return storeNumber("SELECT COUNT(*) FROM \"Page\"") == 3; }, 10))
        << storeNumber("SELECT COUNT(*) FROM \"Page\"") << " pages stored";
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Document\""), 2);
    // Each screen has come before the next tap: the curtain and the library both have a "Camera" button,
    // the library and the camera a "Documents" one.
    ASSERT_TRUE(tap("Close"));
    ASSERT_TRUE(waitGone("Close")) << "the curtain did not close";
    ASSERT_TRUE(tap("Camera"));
    ASSERT_TRUE(waitFor("Take photo")) << "the camera";
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(waitFor("Import")) << "the library";
    EXPECT_TRUE(answers("ATOZ"));
    // The camera opened from the document of two pages: no question after a shot, which goes into that
    // document, and the label counts on to the page that comes next.
    ASSERT_TRUE(standing("Import"));
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 2; }));
    desktop().click(tiles().front().centre());
    ASSERT_TRUE(waitFor("Close")) << "the curtain did not open";
    ASSERT_TRUE(tap("Camera"));
    EXPECT_TRUE(waitFor("Page 3")) << "shown:" << views().reachableNames();
    auto nextPage = [&] {
        auto label = views().reachableStartingWith("Page ");
        return label ? std::atoi(label->text.substr(5).c_str()) : 0;
    };
    auto shot = [&] { return nextPage() > 3 || !views().named("Manual Crop").empty(); };
    ASSERT_TRUE(pressShutter(shot));
    // A category cropped by hand takes the shot through the crop editor, whose "Done" adds the page.
    if (waitUntil(shot, 20) && !views().named("Manual Crop").empty()) {
        ASSERT_TRUE(tap("Done", 1, 20));
        EXPECT_FALSE(waitFor("New document", 2)) << "a question after a shot cropped into the document";
    }
    EXPECT_TRUE(waitUntil([&] { return nextPage() > 3; }, 20)) << "the label still reads \"Page 3\"";
    keepPicture("adding-to-document");
    EXPECT_FALSE(views().reachable("New document")) << "a question after a shot into the document";
    EXPECT_TRUE(waitUntil([&] { return storeNumber("SELECT COUNT(*) FROM \"Page\"") == nextPage(); }, 10))
        << storeNumber("SELECT COUNT(*) FROM \"Page\"") << " pages stored, the label reads \"Page "
        << nextPage() << "\"";
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Document\""), 2);
    keepPicture();
}

// The program's Documents folder on a disk that fills up once it has started.
class FullDiskCameraJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped()) return;
        platform::Sandbox::setRoot(home());
        m_disk = RefusingFolder::prepare(RefusingFolder::Kind::Full, m_why);
    }
    void TearDown() override {
        m_disk.reset();
        Journey::TearDown();
    }

    // Shoots the page (through the crop editor where the category crops by hand) and waits to be told.
    void shootUntilTold(const std::string& told) {
        auto shot = [&] {
            auto shown = views();
            return shown.reachable(told) || !shown.named("Manual Crop").empty();
        };
        ASSERT_TRUE(pressShutter(shot));
        ASSERT_TRUE(waitUntil(shot, 20)) << "shown:" << views().reachableNames();
        if (!views().named("Manual Crop").empty()) {
            ASSERT_TRUE(tap("Next"));
        }
        ASSERT_TRUE(waitFor(told, 20)) << "shown:" << views().reachableNames();
        keepPicture("told");
    }

    std::unique_ptr<RefusingFolder> m_disk;
    std::string m_why;
};

TEST_F(FullDiskCameraJourney, AShotOnAFullDiskIsToldAndOffersNoChoice) {
    if (!m_disk) GTEST_SKIP() << m_why;
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(m_disk->refuse());
    ASSERT_NO_FATAL_FAILURE(shootUntilTold("The page could not be saved: " + m_disk->reason()));
    EXPECT_FALSE(views().reachable("New document")) << "no choice for a page that is not there";
    EXPECT_FALSE(views().reachable("Add Page"));
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Page\""), 0);
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Document\""), 0);
    ASSERT_TRUE(waitFor("Take photo")) << "the camera is there for the next shot";
    keepPicture();
}

// The program's whole data on a disk that fills up just as a picture's original is being written: the
// library's database cannot take the page back either, so it stays until a start with room again.
class TrulyFullDiskCameraJourney : public FullDiskCameraJourney {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped()) return;
        platform::Sandbox::setRoot(home());
        m_disk = RefusingFolder::prepare(RefusingFolder::Kind::FullWithStores, m_why);
    }
};

TEST_F(TrulyFullDiskCameraJourney, APageNeitherSavedNorTakenBackIsRemovedAtTheNextStartAndTold) {
    if (!m_disk) GTEST_SKIP() << m_why;
    ASSERT_TRUE(fillLibrary(1, { "Kept" }));
    const char* runOptions = std::getenv("ASAN_OPTIONS");
    // A sanitizer build wants its runtime first; the preloaded module uses none.
    const std::string asanOptions =
        (runOptions && *runOptions ? std::string(runOptions) + ":" : "") + "verify_asan_link_order=0";
    ASSERT_NO_FATAL_FAILURE(
        launch({ { "LD_PRELOAD", FILL_DISK_AT_ORIGINAL }, { "ASAN_OPTIONS", asanOptions } }));
    ASSERT_NO_FATAL_FAILURE(shootUntilTold("The page could not be saved: No space left on device"));
    // The disk stayed full: the page, stored before its files were written, is still in the library with
    // no original.
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Page\""), 2);
    end();

    m_disk->makeRoom();
    const std::string removed =
        "A page whose picture could not be saved was removed, and its document with it: it held no other "
        "page.";
    ASSERT_NO_FATAL_FAILURE(relaunch(removed));
    keepPicture("removed");
    ASSERT_TRUE(tap("OK"));
    ASSERT_TRUE(waitFor("Take photo"));
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Page\""), 1);
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Document\""), 1);
    EXPECT_EQ(storeText("SELECT \"documentName\" FROM \"Document\""), "Kept");
    std::vector<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(home("Documents"))) {
        if (entry.path().extension() == ".jpg") pictures.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(pictures.size(), 1u) << "the kept page's thumbnail alone";
    keepPicture();
}

TEST_F(CameraJourney, ArmedTheCameraShootsTheSteadyPageByItself) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tap("Take photo"));
    ASSERT_TRUE(waitFor("Hold still: it shoots by itself", 10));
    keepPicture("armed");
    // The generated sheet drifts slowly and is held steady: once found to be a document, square and sharp,
    // it is shot without a second tap, straight to the dialog (a document's page is cropped by itself).
    ASSERT_TRUE(waitUntil(
        [&] {
            auto shown = views();
            return shown.reachable("New document") || !shown.named("Manual Crop").empty();
        },
        20))
        << "armed, the camera did not shoot by itself";
    EXPECT_TRUE(views().named("Manual Crop").empty()) << "the page went to the crop editor";
    keepPicture("dialog");
    ASSERT_TRUE(tap("New document"));
    ASSERT_TRUE(waitUntil([&] { return storeNumber("SELECT COUNT(*) FROM \"Page\"") == 1; }, 10))
        << storeNumber("SELECT COUNT(*) FROM \"Page\"") << " pages stored";
    EXPECT_TRUE(answers("Documents"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing

/*
 * Drives the page viewer through a real navigation stack and checks what it shows and what it
 * hands on. Pages go in through scanImage, didEndScan closes the scan and brings the buttons after
 * a delay, and Done or Crop then calls the import controller, which here records its calls as
 * strings. Done runs its import on a background thread, so the recorder is locked and the tests
 * wait for a number of calls before they compare the list. Further tests cover page storage,
 * redrawing, zoom, the tap that hides the bar, and the drawn picture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "ScannerScreenFixture.h"
#include "platform/foundation/Thread.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewRenderer.h"
#include "scanner/ScanView.h"
#include "storage/DocumentPreset.h"
#include "tests/support/TextContrast.h"

namespace folivan::testing {
namespace {

using Strings = std::vector<std::string>;

// The import controller's side of the viewer, as calls in order; each import says whether it ran off
// the main thread and takes a while, as a real one does.
class RecordingImport : public ScanImportController {
public:
    void setDefPreset(const std::shared_ptr<PresetBase>& preset) override {
        add(std::string("setDefPreset ") + (preset ? preset->uuid() : "none"));
    }
    void setMultipageImport(bool multipage) override {
        add("setMultipageImport " + std::to_string(multipage));
    }
    // The cast drops any fraction, so 300.0 reads "setDpi 300".
    void setDpi(float dpi) override { add("setDpi " + std::to_string(static_cast<int>(dpi))); }
    void setDocumentUUID(const std::string& uuid) override { add("setDocumentUUID " + uuid); }
    void setLetImageImportUpload(bool upload) override {
        add("setLetImageImportUpload " + std::to_string(upload));
    }
    bool importImage(const std::shared_ptr<platform::Image>& image, const platform::Value&,
                     const std::shared_ptr<PresetBase>& preset) override {
        // The pause lies before the call is noted and outside the lock. Two imports running side
        // by side would therefore mix their lines in the record, which is what the test with two
        // Dones looks for.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // "Document" is written for any preset that is not null, without looking at its kind;
        // "none" means that no preset came with the page.
        add(std::string("importImage ") +
            (image ? std::to_string(static_cast<int>(image->size().width)) : "-") + " " +
            (preset ? "Document" : "none") + (platform::Thread::isMainThread() ? " main" : " background"));
        return true;
    }
    // A stand-in crop editor goes over the viewer, as the real one does, with a back button to it.
    void push(const std::shared_ptr<platform::NavigationController>& navigation,
              const std::shared_ptr<platform::Image>& image, const platform::Value&) override {
        // The call is noted before the check for a missing navigation controller, so a push
        // without one still shows in the record as "push none". The image must not be null here,
        // whereas importImage writes "-" for a null one.
        add(std::string("push ") + (navigation ? "navigation " : "none ") +
            std::to_string(static_cast<int>(image->size().width)) + " scale " +
            std::to_string(static_cast<int>(image->scale())));
        if (!navigation) return;
        auto editor = std::make_shared<platform::ViewController>();
        editor->setTitle("Manual Crop");
        navigation->pushViewController(editor, true);
    }
    void setHomeController(const std::shared_ptr<platform::ViewController>& home) override {
        add("setHomeController " + (home ? home->title() : std::string("none")));
    }
    std::string getLastUUID() override {
        add("getLastUUID");
        return "";
    }

    // Returns a copy made under the lock, so the test can compare it at leisure while the import's
    // thread goes on adding lines.
    Strings calls() const {
        std::lock_guard guard(m_mutex);
        return m_calls;
    }
    size_t size() const { return calls().size(); }

private:
    void add(std::string call) {
        std::lock_guard guard(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Mutable because calls() is const and still has to lock it.
    mutable std::mutex m_mutex;
    Strings m_calls;
};

// A recording import that stops in its first page until the test lets it go on.
class HeldImport : public RecordingImport {
public:
    bool importImage(const std::shared_ptr<platform::Image>& image, const platform::Value& metadata,
                     const std::shared_ptr<PresetBase>& preset) override {
        {
            // The gate is a mutex of its own, apart from the one around the recorded calls, so
            // calls() and size() still answer while the import is held. The page is noted only
            // after the wait, and so is missing from the record until release().
            std::unique_lock lock(m_gate);
            m_entered = true;
            // The condition covers a release that came before the wait as well as a wake-up
            // without cause. The flag is not set back, so the pages after the first pass straight
            // through.
            m_opened.wait(lock, [this] { return m_released; });
        }
        return RecordingImport::importImage(image, metadata, preset);
    }
    bool entered() {
        std::lock_guard lock(m_gate);
        return m_entered;
    }
    void release() {
        {
            // The flag changes under the lock, so the waiting thread cannot miss it between its
            // check and its sleep; the notice goes out after the lock is given back, so the woken
            // thread need not wait for it.
            std::lock_guard lock(m_gate);
            m_released = true;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_gate;
    std::condition_variable m_opened;
    bool m_entered{ false };
    bool m_released{ false };
};

class ScanViewTest : public ScannerScreenFixture {
protected:
    // The scanner screen is pushed first to lie under the viewer: it is where Done must lead back
    // to, and its title is what the crop route reports as home.
    void SetUp() override {
        ScannerScreenFixture::SetUp();
        m_scannerScreen = std::make_shared<platform::ViewController>();
        m_scannerScreen->setTitle("Scanner");
        m_navigation->pushViewController(m_scannerScreen, false);
        settle();
    }
    // A viewer pushed as the scanner screen pushes it, with pages of the given widths.
    std::shared_ptr<ScanView> viewer(std::vector<int> widths, const std::string& uuid = "") {
        auto view = std::make_shared<ScanView>();
        view->setHomeController(m_scannerScreen);
        view->setDocumentUUID(uuid);
        // The viewer gets the import controller that m_import holds at this moment, so a test that
        // wants another one must replace m_import before calling viewer().
        view->setImportController(m_import);
        for (size_t i = 0; i < widths.size(); ++i) {
            // The height follows from the width in whole numbers: 90 gives 120, 1200 gives 1600,
            // and 100 gives 133.
            view->scanImage(scannedPage(widths[i], widths[i] * 4 / 3, static_cast<int>(i)),
                            platform::Value());
            // Only the first page brings the viewer onto the stack; later ones reach a viewer
            // already on the screen, as in a running scan. With no widths at all the viewer is
            // returned without having been pushed.
            if (i == 0) {
                m_navigation->pushViewController(view, true);
                settle();
            }
        }
        return view;
    }
    Strings rightButtons(const ScanView& view) const {
        Strings titles;
        for (const auto& item : view.navigationItem().rightBarButtonItems()) titles.push_back(item->title());
        return titles;
    }
    // Gives null when no button has the title. The tests tap the result unchecked, so endScan()
    // has to come first: until the delay is over a spinner stands in place of the buttons.
    std::shared_ptr<platform::BarButtonItem> button(const ScanView& view, const std::string& title) const {
        for (const auto& item : view.navigationItem().rightBarButtonItems())
            if (item->title() == title) return item;
        return nullptr;
    }
    void endScan(ScanView& view, bool crop) {
        // 300 is the resolution that the import later receives as "setDpi 300". The wait runs a
        // tenth of a second past the delay, so the buttons are there on return.
        view.didEndScan(crop, 300);
        runFor(ScanView::buttonDelaySeconds + 0.1);
    }

    std::shared_ptr<platform::ViewController> m_scannerScreen;
    std::shared_ptr<RecordingImport> m_import{ std::make_shared<RecordingImport>() };
};

// The first page stays shown while the others arrive, so only the total in the title grows. The
// number in front moves when a page is turned, and index() counts from 1: the entry at position 2
// has index 3.
TEST_F(ScanViewTest, TitlesCountThePagesAsTheyArriveAndFollowTheTurns) {
    auto view = std::make_shared<ScanView>();
    Strings titles;
    for (int i = 0; i < 3; ++i) {
        view->scanImage(scannedPage(90, 120, i), platform::Value());
        titles.push_back(view->title());
        if (i == 0) {
            m_navigation->pushViewController(view, false);
            settle();
        }
    }
    EXPECT_EQ(titles, (Strings{ "1 of 1", "1 of 2", "1 of 3" }));
    EXPECT_EQ(view->shownPage(), view->images()[0]);
    EXPECT_EQ(view->images()[2]->index(), 3);
    EXPECT_TRUE(view->turnPage(platform::PageViewController::NavigationDirection::Forward));
    settle();
    EXPECT_TRUE(view->turnPage(platform::PageViewController::NavigationDirection::Forward));
    settle();
    EXPECT_EQ(view->title(), "3 of 3");
    // Turning past the last page is refused and must not move the count, or the turn back would
    // not land on "2 of 3".
    EXPECT_FALSE(view->turnPage(platform::PageViewController::NavigationDirection::Forward));
    EXPECT_TRUE(view->turnPage(platform::PageViewController::NavigationDirection::Reverse));
    settle();
    EXPECT_EQ(view->title(), "2 of 3");
}

TEST_F(ScanViewTest, ButtonsComeTwoSecondsAfterTheScanAndCropOnlyForOnePageThatMayBeCropped) {
    struct Case {
        const char* name;
        int pages;
        bool crop;
        Strings buttons;
    };
    // Cropping needs both a scan that allows it and a single page. The second case fails on the
    // page count and the third on the flag, so each condition is tested alone.
    const std::vector<Case> cases{
        { "one flatbed page (or one page after an error)", 1, true, { "Done", "Crop" } },
        { "two flatbed pages", 2, true, { "Done" } },
        { "one feeder page", 1, false, { "Done" } },
    };
    for (const auto& c : cases) {
        // The round brackets matter: they make c.pages entries of 90, where braces would make a
        // list of the two numbers.
        auto view = viewer(std::vector<int>(c.pages, 90));
        view->didEndScan(c.crop, 300);
        // The two waits bracket the delay: with a delay of 2 seconds the first look comes at 1.9
        // and the second at 2.1.
        runFor(ScanView::buttonDelaySeconds - 0.1);
        // Until then a spinner stands where they come: the scan may still bring pages.
        const auto& waiting = view->navigationItem().rightBarButtonItems();
        ASSERT_EQ(waiting.size(), 1u) << c.name;
        auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicatorView>(waiting[0]->customView());
        ASSERT_TRUE(spinner) << c.name;
        EXPECT_TRUE(spinner->isAnimating()) << c.name;
        runFor(0.2);
        EXPECT_EQ(rightButtons(*view), c.buttons) << c.name;
        // Takes the viewer away, so that the next case again pushes its own onto the scanner
        // screen.
        m_navigation->popViewController(false);
        settle();
    }
}

// The import must get its settings before the first page and be asked for the last id after the
// final one, so the whole list is compared in order. With a document id given, the pages come
// without a preset, which the record shows as "none".
TEST_F(ScanViewTest, DoneHandsEveryPageToTheImportInTheBackgroundAndGoesBack) {
    struct Case {
        const char* name;
        std::string uuid;
        bool convert;
        Strings calls;
    };
    const std::vector<Case> cases{
        { "a new Document",
          "",
          false,
          { "setDefPreset none", "setMultipageImport 1", "setDpi 300", "importImage 90 Document background",
            "importImage 120 Document background", "getLastUUID" } },
        { "pages for a given document take its category",
          "DOC-2",
          false,
          { "setDefPreset none", "setMultipageImport 1", "setDpi 300", "setDocumentUUID DOC-2",
            "importImage 90 none background", "importImage 120 none background", "getLastUUID" } },
        { "grey pages are redrawn first",
          "",
          true,
          { "setDefPreset none", "setMultipageImport 1", "setDpi 300", "importImage 90 Document background",
            "importImage 120 Document background", "getLastUUID" } },
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case keeps earlier calls out of the count, and it has to be in
        // place before viewer() hands it over.
        m_import = std::make_shared<RecordingImport>();
        auto view = viewer({ 90, 120 }, c.uuid);
        view->setConvertImageToNativeFormat(c.convert);
        endScan(*view, true);
        button(*view, "Done")->tap();
        button(*view, "Done")->tap();  // a second tap while the viewer goes imports nothing more
        settle();
        EXPECT_EQ(m_navigation->topViewController(), m_scannerScreen) << c.name;
        ASSERT_TRUE(waitReal([&] { return m_import->size() == c.calls.size(); })) << c.name;
        // A condition that never holds uses up the whole 0.2, which leaves time for a surplus
        // call, such as one from the second tap, to show. The result is of no interest.
        waitReal([] { return false; }, 0.2);
        EXPECT_EQ(m_import->calls(), c.calls) << c.name;
    }
}

// The second Done comes without waiting for the first import, whose three pages take at least 60
// ms. The second scan's calls must still follow the first one's getLastUUID, with nothing mixed
// in.
TEST_F(ScanViewTest, TwoDonesInARowImportOneScanAfterTheOther) {
    auto first = viewer({ 90, 91, 92 });
    endScan(*first, false);
    button(*first, "Done")->tap();
    settle();
    auto second = viewer({ 60 }, "DOC-7");
    endScan(*second, false);
    button(*second, "Done")->tap();
    settle();
    // The first scan makes 7 calls: three settings, three pages and getLastUUID. The second makes
    // 6: the document id comes on top of the three settings, then one page and getLastUUID.
    ASSERT_TRUE(waitReal([&] { return m_import->size() == 13; }));
    EXPECT_EQ(m_import->calls(),
              (Strings{ "setDefPreset none", "setMultipageImport 1", "setDpi 300",
                        "importImage 90 Document background", "importImage 91 Document background",
                        "importImage 92 Document background", "getLastUUID", "setDefPreset none",
                        "setMultipageImport 1", "setDpi 300", "setDocumentUUID DOC-7",
                        "importImage 60 none background", "getLastUUID" }));
}

TEST_F(ScanViewTest, AnImportStillRunningKeepsNoPageOfTheViewerThatHasGone) {
    // The pages are view controllers with their views: held by the import, the last of them would end on
    // the import's thread rather than on the main thread.
    auto held = std::make_shared<HeldImport>();
    m_import = held;
    // A weak pointer watches the shown page without keeping it alive itself.
    std::weak_ptr<platform::ViewController> page;
    {
        // The block ends the test's own hold on the viewer, so that afterwards only the program
        // could still keep the page.
        auto view = viewer({ 90, 120 });
        page = view->viewControllers().front();
        endScan(*view, false);
        button(*view, "Done")->tap();
        settle();
    }
    const bool importing = waitReal([&] { return held->entered(); });
    settle();
    // Looked at while the import is still held in its first page, since later the page might have
    // gone merely because the import had finished.
    const bool released = page.expired();
    // The release comes before the first ASSERT: a failing one leaves the test at once, and the
    // import's thread would then wait for ever.
    held->release();
    ASSERT_TRUE(importing);
    EXPECT_TRUE(released);
    ASSERT_TRUE(waitReal([&] { return m_import->size() == 6; }));
    EXPECT_EQ(m_import->calls(), (Strings{ "setDefPreset none", "setMultipageImport 1", "setDpi 300",
                                           "importImage 90 Document background",
                                           "importImage 120 Document background", "getLastUUID" }));
}

// Unlike Done, cropping turns the multipage import off, allows the upload and hands the picture to
// push() instead of importImage(). Home is named last, after the editor has been pushed.
TEST_F(ScanViewTest, CropHandsTheShownPageToTheCropEditorAndNamesTheScannerScreenAsHome) {
    auto view = viewer({ 150 }, "DOC-3");
    endScan(*view, true);
    button(*view, "Crop")->tap();
    ASSERT_TRUE(waitReal([&] { return m_import->size() == 7; }));
    EXPECT_EQ(m_import->calls(), (Strings{ "setDefPreset none", "setLetImageImportUpload 1",
                                           "setMultipageImport 0", "setDpi 300", "setDocumentUUID DOC-3",
                                           "push navigation 150 scale 1", "setHomeController Scanner" }));
}

TEST_F(ScanViewTest, BackFromTheCropEditorLeavesCropAndDoneWorking) {
    auto view = viewer({ 150 });
    endScan(*view, true);
    // The crop route passes the document id on even when none was given, so that line ends after
    // its space. Done leaves the call out in the same case, as the list at the end shows.
    const Strings crop{ "setDefPreset none",        "setLetImageImportUpload 1",
                        "setMultipageImport 0",     "setDpi 300",
                        "setDocumentUUID ",         "push navigation 150 scale 1",
                        "setHomeController Scanner" };
    Strings calls;
    for (int round = 1; round <= 2; ++round) {
        button(*view, "Crop")->tap();
        button(*view, "Crop")->tap();  // a second tap opens no second editor
        // The record is not cleared between rounds: 7 calls are due after the first and 14 after
        // the second. A second editor from the double tap would show as surplus calls in the final
        // comparison.
        ASSERT_TRUE(waitReal([&] { return m_import->size() == crop.size() * round; })) << round;
        settle();
        ASSERT_EQ(m_navigation->topViewController()->title(), "Manual Crop") << round;
        m_navigation->popViewController(true);
        settle();
        ASSERT_EQ(m_navigation->topViewController(), view) << round;
        calls.insert(calls.end(), crop.begin(), crop.end());
    }
    button(*view, "Done")->tap();
    button(*view, "Done")->tap();
    settle();
    EXPECT_EQ(m_navigation->topViewController(), m_scannerScreen);
    // Two rounds of 7 and the 5 calls of a one-page Done make 19.
    ASSERT_TRUE(waitReal([&] { return m_import->size() == calls.size() + 5; }));
    waitReal([] { return false; }, 0.2);
    calls.insert(calls.end(), { "setDefPreset none", "setMultipageImport 1", "setDpi 300",
                                "importImage 150 Document background", "getLastUUID" });
    EXPECT_EQ(m_import->calls(), calls);
}

TEST_F(ScanViewTest, APageKeepsOnlyItsLowQualityJpegAndDecodesItAfresh) {
    auto picture = scannedPage(300, 400, 2);
    ScanImage page(picture, platform::Value());
    // The stored bytes must equal a direct encoding at quality 0.15, so the page neither keeps the
    // original nor encodes it at another quality.
    EXPECT_EQ(page.data(), *platform::JpegCodec::encode(*picture, 0.15));
    auto once = page.image();
    auto again = page.image();
    ASSERT_TRUE(once && again);
    // Compares pointers, not pixels: two requests give two separate pictures, so the page does not
    // hold on to a decoded one.
    EXPECT_NE(once, again);
    EXPECT_EQ(once->size().width, 300);
    EXPECT_EQ(once->size().height, 400);
}

TEST_F(ScanViewTest, RedrawingMakesAnUprightCopyOfTheShownPicture) {
    // 2 x 1 pixels, red then blue, shown turned by a quarter: as shown it is 1 wide and 2 high.
    platform::Bitmap bitmap = platform::Bitmap::allocate(2, 1, true);
    std::uint8_t* p = bitmap.mutablePixels();
    // Four bytes for each pixel, red, green, blue and alpha: an opaque red one, then an opaque
    // blue one.
    const std::uint8_t pixels[] = { 255, 0, 0, 255, 0, 0, 255, 255 };
    std::copy(std::begin(pixels), std::end(pixels), p);
    auto turned = std::make_shared<platform::Image>(std::move(bitmap), 1, platform::Image::Right);
    auto upright = ScanView::convertUIImage(turned);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->imageOrientation(), platform::Image::Up);
    EXPECT_EQ(upright->size().width, turned->size().width);
    EXPECT_EQ(upright->size().height, turned->size().height);
    // The sizes above already take the orientation into account, so they would match for the
    // untouched picture too. The bitmap's own 1 by 2 shows that the pixels were really laid out
    // anew.
    EXPECT_EQ(upright->bitmap().width(), 1);
    EXPECT_EQ(upright->bitmap().height(), 2);
}

TEST_F(ScanViewTest, TheShownPageFitsTheScreenAndHoldsTheOnlyDecodedPicture) {
    auto view = viewer({ 1200, 100 });
    settle();
    auto first = view->images()[0];
    auto scroll = first->scrollView();
    ASSERT_TRUE(scroll && first->imageView());
    // The smaller of the two ratios makes the whole page fit. In an area of 390 by 700, say, the
    // 1200 by 1600 page gives 0.325 across and 0.4375 down, so 0.325 is used.
    const double fit = std::min(scroll->bounds().width() / 1200.0, scroll->bounds().height() / 1600.0);
    EXPECT_NEAR(scroll->zoomScale(), fit, 1e-6);
    EXPECT_NEAR(scroll->minimumZoomScale(), fit, 1e-6);
    EXPECT_DOUBLE_EQ(scroll->maximumZoomScale(), 1.0);
    // The whole page is shown, centred in the screen's area below the bar.
    const platform::Rect bar = m_navigation->navigationBar().frame();
    // Converting to no particular view gives window coordinates, in which the page can be compared
    // with the bar and the window's height.
    const platform::Rect shown = first->imageView()->convertRect(first->imageView()->bounds(), nullptr);
    EXPECT_GE(shown.minY(), bar.maxY() - 0.5);
    EXPECT_LE(shown.maxY(), m_window->bounds().height() + 0.5);
    EXPECT_NEAR((shown.minY() + shown.maxY()) / 2, (bar.maxY() + m_window->bounds().height()) / 2, 1);
    // The page not yet shown has no image view, and the first loses its own once it is turned
    // away, so a long scan does not hold all its pages decoded.
    EXPECT_EQ(view->images()[1]->imageView(), nullptr);
    // A page smaller than the screen: its fitting zoom is above 1, and so is its maximum.
    EXPECT_TRUE(view->turnPage(platform::PageViewController::NavigationDirection::Forward));
    settle();
    EXPECT_EQ(first->imageView(), nullptr);
    auto small = view->images()[1]->scrollView();
    EXPECT_GT(small->zoomScale(), 1.0);
    // A page this small is enlarged to fit, so a maximum of 1.0 would lie below the minimum. The
    // maximum is raised to the minimum instead, which leaves no room for zooming.
    EXPECT_DOUBLE_EQ(small->maximumZoomScale(), small->minimumZoomScale());
}

TEST_F(ScanViewTest, ATapInTheMiddleThirdTogglesTheBarAndOneNearAnEdgeDoesNot) {
    auto view = viewer({ 300 });
    settle();
    const platform::Rect frame = m_window->bounds();
    struct Case {
        double x;
        bool toggles;
    };
    const std::vector<Case> cases{ { frame.width() * 0.5, true },
                                   { frame.width() * 0.5 + 100, true },
                                   { frame.width() * 0.5 - 100, true },
                                   { 20, false },
                                   { frame.width() - 20, false } };
    for (const auto& c : cases) {
        // The state is read before each tap because the bar is not put back between the cases; a
        // case passes by changing or keeping whatever the one before it left.
        const bool hidden = m_navigation->isNavigationBarHidden();
        m_finger->tap({ c.x, frame.height() * 0.5 });
        settle();
        EXPECT_EQ(m_navigation->isNavigationBarHidden() != hidden, c.toggles) << c.x;
    }
}

// Writes scan-viewer.png; the picture shows the first of the three pages, whole, under the bar that
// counts them and offers "Done".
TEST_F(ScanViewTest, TheViewerWithThreePagesIsDrawn) {
    auto view = viewer({ 600, 600, 600 });
    endScan(*view, false);
    settle();
    const std::string path = (std::filesystem::current_path() / "scan-viewer.png").string();
    ASSERT_TRUE(platform::ViewRenderer::writePNG(*m_window, path, 2.0));
    ReadScreen screen = readScreen(*m_window);
    for (const char* text : { "1 of 3", "Done" }) {
        const ReadText* read = screen.find(text);
        // The contrast may be missing even for a text that was found, and it is dereferenced on
        // the next line, hence the check of both.
        ASSERT_TRUE(read && read->contrast) << text << " is not seen";
        EXPECT_GE(*read->contrast, read->needed) << text;
    }
    // Down the middle of the window below the bar: the grey around the page, then the first page's white
    // paper crossed by its ten dark bands (every fourth 20 of its 800 rows), each drawn whole.
    const platform::Bitmap& picture = screen.picture;
    const int x = picture.width() / 2;
    // Starts 40 pixels under the title's lowest ink, to leave the bar out of the count.
    const int top = static_cast<int>(screen.find("1 of 3")->ink.maxY()) + 40;
    int bands = 0, paper = 0, run = 0;
    for (int y = top; y < picture.height(); ++y) {
        const std::uint8_t* p = picture.row(y) + 4 * x;
        const int light = (p[0] + p[1] + p[2]) / 3;
        paper += light > 220;
        // Anything that is not dark ends a run, the grey around the page as well as the paper. A
        // run counts as one band from 4 rows on, so a thin dark line is not taken for one.
        if (light < 70) {
            ++run;
        } else {
            bands += run >= 4;
            run = 0;
        }
    }
    // A band that reaches the last row has nothing after it to end its run, so it is counted here.
    bands += run >= 4;
    EXPECT_EQ(bands, 10) << "the page's bands are not all shown";
    EXPECT_GT(paper, (picture.height() - top) / 2) << "the page's paper is not shown";
}

}  // namespace
}  // namespace folivan::testing

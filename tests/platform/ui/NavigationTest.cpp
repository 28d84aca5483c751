/*
 * Runs navigation, modal screens, popovers, alerts and bar buttons in a simulated window and
 * checks what the user would see and which callbacks ran. Test screens and the delegate write to
 * one log, so a comparison with an expected list checks the order across all of them. A typical
 * test acts, calls settle to let animations and pending work finish, then reads the log, the view
 * tree or rendered pixels. The fixture starts each test with a root screen already shown and an
 * empty log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/ViewReport.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

using Log = std::vector<std::string>;

// A screen that writes its life cycle into a shared log.
class TestScreen : public ViewController {
public:
    // The name is moved into m_name first, so the title is taken from there. The log is held by
    // reference and must outlive the screen. Log lines keep using m_name when the title changes
    // later.
    TestScreen(std::string name, Log& log) : m_name(std::move(name)), m_log(log) { setTitle(m_name); }
    void viewDidLoad() override { m_log.push_back(m_name + " load"); }
    void viewDidUnload() override { m_log.push_back(m_name + " unload"); }
    void viewWillAppear(bool) override { m_log.push_back(m_name + " will-appear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " did-appear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + " will-disappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " did-disappear"); }
    // Accepts every orientation, so the screen itself does not stand in the way of the tests that
    // turn the window.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override {
        m_log.push_back(m_name + " will-rotate");
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override {
        m_log.push_back(m_name + " did-rotate");
    }

private:
    std::string m_name;
    Log& m_log;
};

// Plays three delegate roles with one log, so navigation, alert and popover messages fall in line
// with the screens' own. Show messages use the title at the moment of the call, not the screen's
// log name.
class Delegate : public NavigationControllerDelegate,
                 public AlertViewDelegate,
                 public PopoverControllerDelegate {
public:
    explicit Delegate(Log& log) : m_log(log) {}
    void willShowViewController(NavigationController&, ViewController& c, bool) override {
        m_log.push_back("will-show " + c.title());
    }
    void didShowViewController(NavigationController&, ViewController& c, bool) override {
        m_log.push_back("did-show " + c.title());
    }
    void alertViewClickedButtonAtIndex(AlertView&, int index) override {
        m_log.push_back("clicked " + std::to_string(index));
    }
    void popoverControllerDidDismissPopover(PopoverController&) override {
        m_log.push_back("popover dismissed");
    }

private:
    Log& m_log;
};

class NavigationTest : public folivan::testing::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        m_root = std::make_shared<TestScreen>("root", m_log);
        m_navigation = std::make_shared<NavigationController>(m_root);
        m_navigation->setDelegate(m_delegate);
        m_window->setRootViewController(m_navigation);
        settle();
        // Showing the root has already written to the log; clearing it lets each test compare
        // against its own actions only.
        m_log.clear();
    }
    // A tablet's profile, and the window of its screen.
    void useTablet() {
        // The current profile is copied and just two fields change; the rest stays as it was. Call
        // this before presenting anything, so that sheets are laid out for the large screen from
        // the start.
        DeviceProfile profile = DeviceProfile::current();
        profile.idiom = DeviceProfile::Idiom::Tablet;
        profile.screenSize = std::pair{ 768.0, 1024.0 };
        DeviceProfile::setCurrent(profile);
        m_window->setFrame({ 0, 0, 768, 1024 });
    }
    // Must stay above m_delegate, whose initialiser hands out a reference to it. Members are built
    // in this order and destroyed in reverse, so the log also outlives the delegate.
    Log m_log;
    std::shared_ptr<Delegate> m_delegate{ std::make_shared<Delegate>(m_log) };
    std::shared_ptr<TestScreen> m_root;
    std::shared_ptr<NavigationController> m_navigation;
};

TEST_F(NavigationTest, PushAndPopRunTheLifeCycleInOrder) {
    auto second = std::make_shared<TestScreen>("second", m_log);
    m_navigation->pushViewController(second, true);
    settle();
    // The view of the pushed screen loads during the push, after the old screen is told it will
    // disappear. Both will messages come before both did messages, and the delegate's two calls
    // enclose the whole sequence.
    EXPECT_EQ(m_log, (Log{ "will-show second", "root will-disappear", "second load", "second will-appear",
                           "root did-disappear", "second did-appear", "did-show second" }));
    EXPECT_EQ(second->navigationController(), m_navigation);
    EXPECT_TRUE(m_navigation->navigationBar().findView("root")) << "the back button names the screen below";

    m_log.clear();
    // Goes through the back button rather than calling pop, so the button's title and action are
    // tested together.
    ASSERT_TRUE(m_finger->tapText("root"));
    settle();
    EXPECT_EQ(m_log, (Log{ "will-show root", "second will-disappear", "root will-appear",
                           "second did-disappear", "root did-appear", "did-show root" }));
    EXPECT_EQ(m_navigation->viewControllers().size(), 1u);
    // A popped screen loses its link to the controller, though the test still holds the screen
    // itself.
    EXPECT_EQ(second->navigationController(), nullptr);
}

// A screen that names itself once it has appeared, as the library does with its category.
class NamedOnAppearing : public TestScreen {
public:
    // The base constructor sets the title to the log name, so it is emptied here. The delegate
    // then logs an empty title before the screen appears and Documents after it, while life cycle
    // lines still say library.
    NamedOnAppearing(Log& log) : TestScreen("library", log) { setTitle(""); }
    void viewDidAppear(bool animated) override {
        TestScreen::viewDidAppear(animated);
        setTitle("Documents");
    }
};

TEST_F(NavigationTest, APushWhileTheLastPushStillSlidesEndsTheLastOneFirst) {
    auto library = std::make_shared<NamedOnAppearing>(m_log);
    auto list = std::make_shared<TestScreen>("list", m_log);
    m_navigation->pushViewController(library, true);
    // There is no settle between the pushes, so the first slide is still running. The expected log
    // shows it brought to its end, did-show included, before the second push logs anything.
    m_navigation->pushViewController(list, true);
    settle();
    EXPECT_EQ(m_log, (Log{ "will-show ", "root will-disappear", "library load", "library will-appear",
                           "root did-disappear", "library did-appear", "did-show Documents", "will-show list",
                           "library will-disappear", "list load", "list will-appear", "library did-disappear",
                           "list did-appear", "did-show list" }));
    // Being covered takes the screen out of the appeared state but does not unload its view.
    EXPECT_TRUE(library->isViewLoaded() && !library->isAppeared());
    EXPECT_TRUE(m_navigation->navigationBar().findView("Documents"))
        << "the back button names the screen below by the title it took as it appeared";
}

// A screen that takes itself off the stack at one step of being shown.
class LeavingScreen : public TestScreen {
public:
    LeavingScreen(Log& log, std::string when) : TestScreen("leaving", log), m_when(std::move(when)) {}
    // These overrides do not call the base class, so a leaving screen logs neither its load nor
    // its will-appear.
    void viewDidLoad() override { leaveAt("load"); }
    void viewWillAppear(bool) override { leaveAt("will-appear"); }

private:
    void leaveAt(const std::string& step) {
        // Pops without animation from inside the push that is showing the screen. The controller
        // must already be set at this point, as the pointer is used unchecked.
        if (step == m_when) navigationController()->popViewController(false);
    }
    std::string m_when;
};

TEST_F(NavigationTest, AScreenThatLeavesAsItIsPushedLeavesTheOneUnderItShown) {
    // The two moments differ in how far the push has come: at load the view has just been made, at
    // will-appear it is about to be shown. Both must end in the same state.
    for (const char* when : { "load", "will-appear" }) {
        SCOPED_TRACE(when);
        auto leaving = std::make_shared<LeavingScreen>(m_log, when);
        m_log.clear();
        m_navigation->pushViewController(leaving, true);
        settle();
        EXPECT_EQ(m_navigation->topViewController(), m_root);
        EXPECT_EQ(leaving->parentViewController(), nullptr);
        // Whether a view is loaded is asked first, so the check does not request the view of a
        // screen that has none.
        EXPECT_FALSE(leaving->isViewLoaded() && leaving->view()->window()) << "its view is off the window";
        EXPECT_EQ(m_root->view()->window(), m_window.get());
        EXPECT_TRUE(m_root->isAppeared());
        ASSERT_FALSE(m_log.empty());
        // The last word to the delegate must name the screen really on top, and the screen that
        // left must never be announced as shown.
        EXPECT_EQ(m_log.back(), "did-show root");
        EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "did-show leaving"), 0);
        EXPECT_TRUE(m_navigation->navigationBar().findView("root")) << "the bar shows the root's title";
    }
}

TEST_F(NavigationTest, PopsToTheRootOrToAScreen) {
    std::vector<std::shared_ptr<TestScreen>> screens;
    for (const char* name : { "a", "b", "c" }) {
        screens.push_back(std::make_shared<TestScreen>(name, m_log));
        m_navigation->pushViewController(screens.back(), false);
    }
    settle();
    // The stack is root, a, b, c. Going back to a returns the two screens above it, going on to
    // the root returns a alone, and a further pop returns null because the root cannot be removed.
    auto popped = m_navigation->popToViewController(screens[0].get(), false);
    EXPECT_EQ(popped.size(), 2u);
    EXPECT_EQ(m_navigation->topViewController(), screens[0]);
    EXPECT_EQ(m_navigation->popToRootViewController(false).size(), 1u);
    EXPECT_EQ(m_navigation->popViewController(false), nullptr) << "the root stays";
    EXPECT_EQ(m_navigation->topViewController(), m_root);
}

TEST_F(NavigationTest, BarsHideAndTheScreenTakesTheRoom) {
    // The window is 568 high and one 44-point bar leaves 524. Swapping the top bar for the toolbar
    // leaves 524 again, now with the bar at y 524; y stays 0 because the frame is relative to the
    // view's container.
    EXPECT_EQ(m_root->view()->frame(), (Rect{ 0, 0, 320, 524 }));
    m_navigation->setNavigationBarHidden(true, false);
    m_navigation->setToolbarHidden(false, false);
    EXPECT_EQ(m_root->view()->frame(), (Rect{ 0, 0, 320, 524 }));
    EXPECT_EQ(m_navigation->toolbar().frame(), (Rect{ 0, 524, 320, 44 }));
    EXPECT_TRUE(m_navigation->navigationBar().isHidden());
}

TEST_F(NavigationTest, ModalScreensCoverAndUncoverThePresenter) {
    auto modal = std::make_shared<TestScreen>("modal", m_log);
    bool presented = false;
    m_root->presentViewController(modal, true, [&] { presented = true; });
    settle();
    EXPECT_TRUE(presented);
    EXPECT_EQ(m_root->presentedViewController(), modal.get());
    EXPECT_EQ(modal->view()->window(), m_window.get());
    // Unlike in a push, the incoming screen hears will-appear before the outgoing one hears
    // will-disappear. On dismissal below the leaving screen comes first in both pairs.
    EXPECT_EQ(m_log, (Log{ "modal load", "modal will-appear", "root will-disappear", "modal did-appear",
                           "root did-disappear" }));
    m_log.clear();
    // The modal screen dismisses itself; the presenter is not asked, yet its link to the modal is
    // cleared as well.
    modal->dismissViewController(true);
    settle();
    EXPECT_EQ(m_log,
              (Log{ "modal will-disappear", "root will-appear", "modal did-disappear", "root did-appear" }));
    EXPECT_EQ(m_root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
}

TEST_F(NavigationTest, TheBackButtonFollowsARenameOfTheScreenBelow) {
    m_navigation->pushViewController(std::make_shared<TestScreen>("details", m_log), false);
    settle();
    ASSERT_TRUE(m_navigation->navigationBar().findView("root"));
    // No settle follows, so the bar has to take the new title within this call.
    m_root->setTitle("Meeting");
    EXPECT_TRUE(m_navigation->navigationBar().findView("Meeting"));
    EXPECT_FALSE(m_navigation->navigationBar().findView("root"));
}

TEST_F(NavigationTest, ABarButtonShowsItsNewTitleAtOnce) {
    auto edit =
        std::make_shared<BarButtonItem>("Edit", BarButtonItem::Style::Bordered, [](BarButtonItem& item) {
            item.setTitle("Done");
            item.setStyle(BarButtonItem::Style::Done);
        });
    m_root->navigationItem().setRightBarButtonItem(edit);
    settle();
    // The colour is copied before the tap, since the action changes the item's style and with it
    // the look of its view.
    const Color bordered = edit->shownView()->backgroundColor();
    // The item changes its own title and style from inside its action, that is, while the tap on
    // its button is still being handled.
    ASSERT_TRUE(m_finger->tapText("Edit"));
    settle();
    EXPECT_TRUE(m_navigation->navigationBar().findView("Done"));
    EXPECT_FALSE(m_navigation->navigationBar().findView("Edit"));
    EXPECT_NE(edit->shownView()->backgroundColor(), bordered) << "and its new style";
}

// A screen may change its bar while a finger rests on one of its buttons (a page refreshed under the
// back button): the buttons of the items still shown stay, so lifting the finger still taps them.
TEST_F(NavigationTest, ATapThatBeganOnABarButtonEndsOnItThoughTheBarChangedMeanwhile) {
    auto details = std::make_shared<TestScreen>("details", m_log);
    int edits = 0;
    auto edit = std::make_shared<BarButtonItem>("Edit", BarButtonItem::Style::Bordered,
                                                [&](BarButtonItem&) { ++edits; });
    details->navigationItem().setRightBarButtonItem(edit);
    m_navigation->pushViewController(details, false);
    settle();
    struct Case {
        std::string button;
        std::function<void()> change;
    };
    // The first case changes something beside the button, the second sets the same item again, and
    // the third does the first to the back button. The third must come last: its tap pops the
    // screen, and Edit leaves the bar with it.
    const std::vector<Case> cases = {
        { "Edit", [&] { details->navigationItem().setTitle("1 of 2"); } },
        { "Edit", [&] { details->navigationItem().setRightBarButtonItems({ edit }); } },
        { "root", [&] { details->navigationItem().setTitle("2 of 2"); } },
    };
    for (const auto& [button, change] : cases) {
        // Looked up anew in each round, because the title and the items have changed since the
        // last one.
        auto view = m_navigation->navigationBar().findView(button);
        ASSERT_TRUE(view) << button;
        double time = platform::Clock::now();
        m_window->touchesDown({ platform::TouchInjector::centreOf(*view) }, 1, time);
        // The change falls between touch down and touch up with no settle, so a bar that rebuilt
        // its buttons here would lose the tap.
        change();
        m_window->touchesUp(time + 0.05);
        settle();
    }
    // Two of the three cases tap Edit; the third is proved by the root being on top.
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(m_navigation->topViewController()->title(), "root") << "the back button took its tap";
}

TEST_F(NavigationTest, ADisabledBarButtonLooksDisabledAndNoTouchReachesIt) {
    auto close =
        std::make_shared<BarButtonItem>("Close", BarButtonItem::Style::Bordered, [](BarButtonItem&) {});
    m_root->navigationItem().setLeftBarButtonItem(close);
    settle();
    // Whether the window's report says a touch reaches the Close button and its title.
    auto reached = [&] {
        std::vector<bool> flags;
        std::istringstream lines(ViewReport::describe(*m_window, 1));
        // A line counts when Close is a whole field after a tab, and its flag is true when some
        // field between tabs is exactly 1. The expected lists have two entries, one for the button
        // and one for its title.
        for (std::string line; std::getline(lines, line);)
            if (line.ends_with("\tClose") || line.find("\tClose\t") != std::string::npos)
                flags.push_back(line.find("\t1\t") != std::string::npos);
        return flags;
    };
    auto enabledLook = ViewRenderer::render(m_navigation->navigationBar());
    ASSERT_EQ(reached(), (std::vector<bool>{ true, true }));
    close->setEnabled(false);
    auto disabledLook = ViewRenderer::render(m_navigation->navigationBar());
    EXPECT_EQ(reached(), (std::vector<bool>{ false, false }));
    ASSERT_TRUE(enabledLook && disabledLook);
    // Compares the raw bytes of both pictures over the size of the first. That works because the
    // same bar is rendered twice with the same settings, so rows and height agree.
    EXPECT_NE(std::memcmp(enabledLook->bitmap().pixels(), disabledLook->bitmap().pixels(),
                          enabledLook->bitmap().bytesPerRow() * enabledLook->bitmap().height()),
              0)
        << "the disabled button is drawn as the enabled one";
    close->setEnabled(true);
    EXPECT_EQ(reached(), (std::vector<bool>{ true, true }));
}

// A finger on a bar button shows that the press is taken; sliding off before lifting takes it back.
TEST_F(NavigationTest, APressedBarButtonLooksPressedUntilTheFingerLeavesIt) {
    int taps = 0;
    auto save = std::make_shared<BarButtonItem>("Save", BarButtonItem::Style::Bordered,
                                                [&](BarButtonItem&) { ++taps; });
    m_root->navigationItem().setRightBarButtonItem(save);
    settle();
    auto look = [&] { return ViewRenderer::render(m_navigation->navigationBar()); };
    auto same = [](const std::shared_ptr<Image>& a, const std::shared_ptr<Image>& b) {
        // Reads both pictures by the size of the first and checks neither pointer, so the pictures
        // must be of the same bar and not null.
        return std::memcmp(a->bitmap().pixels(), b->bitmap().pixels(),
                           a->bitmap().bytesPerRow() * a->bitmap().height()) == 0;
    };
    auto resting = look();
    const platform::Point centre = platform::TouchInjector::centreOf(*save->shownView());
    double time = platform::Clock::now();
    m_window->touchesDown({ centre }, 1, time);
    auto pressed = look();
    // 300 points further down is far outside the bar, while the finger still touches the screen.
    m_window->touchesMove({ { centre.x, centre.y + 300 } }, time + 0.05);
    auto slidOff = look();
    m_window->touchesUp(time + 0.1);
    settle();
    // Comes before the comparisons, because these use the pictures unchecked.
    ASSERT_TRUE(resting && pressed && slidOff);
    EXPECT_FALSE(same(resting, pressed)) << "the pressed button looks as at rest";
    EXPECT_TRUE(same(resting, slidOff)) << "the button still looks pressed with the finger off it";
    // The finger lifted away from the button, so the action must not have run.
    EXPECT_EQ(taps, 0);
}

TEST_F(NavigationTest, AScreenInsideAPresentedContainerDismissesTheContainer) {
    auto sheet = std::make_shared<TestScreen>("sheet", m_log);
    auto container = std::make_shared<NavigationController>(sheet);
    m_root->presentViewController(container, false);
    settle();
    ASSERT_EQ(m_root->presentedViewController(), container.get());
    bool done = false;
    // The sheet was not presented itself; the container around it was. The request has to climb to
    // that container, which is why the presenter's link and the container's view are checked and
    // not just the sheet.
    sheet->dismissViewController(true, [&] { done = true; });
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(m_root->presentedViewController(), nullptr);
    EXPECT_EQ(container->view()->superview(), nullptr) << "the whole container leaves the window";
    EXPECT_TRUE(m_root->isAppeared());
    EXPECT_FALSE(sheet->isAppeared());
}

TEST_F(NavigationTest, MemoryWarningsUnloadOnlyScreensOffTheWindow) {
    auto second = std::make_shared<TestScreen>("second", m_log);
    m_navigation->pushViewController(second, false);
    settle();
    m_log.clear();
    // The root lies under the pushed screen with its view off the window, so it alone unloads; the
    // single log entry shows that the visible screen was spared.
    Application::shared().sendMemoryWarning();
    EXPECT_EQ(m_log, (Log{ "root unload" }));
    EXPECT_FALSE(m_root->isViewLoaded());
    // Popping needs the root's view again, and no settle is required for it to be loaded.
    m_navigation->popViewController(false);
    EXPECT_TRUE(m_root->isViewLoaded()) << "the view loads again when it is needed";
}

TEST_F(NavigationTest, RotationReachesTheShownScreensAndTurnsTheWindow) {
    Application::shared().rotateTo(InterfaceOrientation::LandscapeLeft, 0.3);
    // Checked straight after rotateTo returns, with no settle, so both messages must have been
    // sent by then.
    EXPECT_EQ(m_log, (Log{ "root will-rotate", "root did-rotate" }));
    EXPECT_EQ(m_root->interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(m_window->bounds().size, (Size{ 568, 320 }));
    // The window turns from 320 by 568 to 568 by 320, and the 44-point bar leaves 276 of the
    // height.
    EXPECT_EQ(m_root->view()->frame().size, (Size{ 568, 276 }));
}

TEST_F(NavigationTest, OnATabletAFormSheetKeepsItsSizeAndStaysCentredWhenTheWindowTurns) {
    useTablet();
    auto sheet = std::make_shared<TestScreen>("sheet", m_log);
    sheet->setModalPresentationStyle(ViewController::ModalPresentationStyle::FormSheet);
    m_root->presentViewController(sheet, false);
    settle();
    // Centred in 768 by 1024: (768 - 540) / 2 = 114 and (1024 - 620) / 2 = 202. After the turn the
    // same size gives (1024 - 540) / 2 = 242 and (768 - 620) / 2 = 74.
    EXPECT_EQ(sheet->view()->frame(), (Rect{ 114, 202, 540, 620 }));
    Application::shared().rotateTo(InterfaceOrientation::LandscapeLeft, 0);
    settle();
    ASSERT_EQ(m_window->bounds().size, (Size{ 1024, 768 }));
    EXPECT_EQ(sheet->view()->frame(), (Rect{ 242, 74, 540, 620 }));
    m_root->dismissViewController(false);
    settle();
}

TEST_F(NavigationTest, OnATabletTheScreenBesideAFormSheetIsDimmedAndTakesNoTouch) {
    useTablet();
    settle();
    int presses = 0;
    auto beside = std::make_shared<Button>(Button::Type::RoundedRect);
    // The button ends at x 90 and the sheet begins at x 114, so the two do not overlap in
    // portrait.
    beside->setFrame({ 10, 100, 80, 40 });
    beside->addTarget(
        this, [&](Control&, const Event*) { ++presses; }, TouchUpInside);
    m_root->view()->addSubview(beside);
    auto sheet = std::make_shared<TestScreen>("sheet", m_log);
    sheet->setModalPresentationStyle(ViewController::ModalPresentationStyle::FormSheet);
    m_root->presentViewController(sheet, false);
    settle();
    // The middle of the 80 by 40 button in window coordinates. It is kept for the last tap too,
    // when the window is back in portrait.
    const Point besideSheet = beside->convertPoint({ 40, 20 }, nullptr);
    // Without this guard a tap that landed on the sheet would also leave the count at zero and
    // prove nothing.
    ASSERT_FALSE(sheet->view()->frame().contains(besideSheet));
    m_finger->tap(besideSheet);
    settle();
    EXPECT_EQ(presses, 0) << "a tap beside the sheet reached the screen under it";
    EXPECT_EQ(m_root->presentedViewController(), sheet.get());
    // The screen under it is seen dimmed, also once the window turns.
    auto dimmed = [&] {
        auto picture = ViewRenderer::render(*m_window, 1);
        // Samples the red byte at column 5, left of the button and of the sheet. The background is
        // white by the time this is called, so an undimmed pixel reads near 255 and anything under
        // 200 means a darker layer lies over it.
        const std::uint8_t* p = picture->bitmap().row(60) + 4 * 5;
        return p[0] < 200;
    };
    m_root->view()->setBackgroundColor(Color::white());
    settle();
    EXPECT_TRUE(dimmed());
    Application::shared().rotateTo(InterfaceOrientation::LandscapeLeft, 0);
    settle();
    // Converted again, because the turn may have moved the button within the window.
    m_finger->tap(beside->convertPoint({ 40, 20 }, nullptr));
    settle();
    EXPECT_EQ(presses, 0);
    Application::shared().rotateTo(InterfaceOrientation::Portrait, 0);
    m_root->dismissViewController(false);
    settle();
    EXPECT_FALSE(dimmed()) << "the dimming stays after the sheet";
    // The same point that was blocked before now presses the button, which shows that the earlier
    // zeros came from the sheet and not from a tap that missed.
    m_finger->tap(besideSheet);
    settle();
    EXPECT_EQ(presses, 1);
}

TEST_F(NavigationTest, AlertButtonsReportTheirIndex) {
    auto alert = std::make_shared<AlertView>("Welcome", "Define the settings now?", m_delegate, "Cancel",
                                             std::vector<std::string>{ "OK" });
    alert->show();
    EXPECT_EQ(alert->window(), m_window.get());
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
    ASSERT_TRUE(m_finger->tapText("OK"));
    // With a cancel button present OK has index 1. The log is read without a settle, so the click
    // is reported while the tap is handled.
    EXPECT_EQ(m_log, (Log{ "clicked 1" }));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(NavigationTest, PopoversShowTheirContentAndCloseOnATapOutside) {
    auto content = std::make_shared<TestScreen>("content", m_log);
    auto popover = std::make_shared<PopoverController>(content);
    popover->setDelegate(m_delegate);
    popover->setPopoverContentSize({ 200, 100 });
    popover->presentFromRect({ 100, 100, 20, 20 }, *m_root->view(), PopoverController::Any, true);
    settle();
    std::weak_ptr<PopoverController> weak = popover;
    // Drops the test's own reference. From here the weak pointer tells whether the popover still
    // keeps itself, and it must have expired once the popover is dismissed.
    popover.reset();
    ASSERT_FALSE(weak.expired()) << "a shown popover keeps itself";
    EXPECT_EQ(content->view()->frame().size, (Size{ 200, 100 }));
    EXPECT_EQ(content->view()->window(), m_window.get());
    m_log.clear();
    // A point near the bottom left, far from the anchor at (100, 100) and outside the popover.
    m_finger->tap({ 10, 500 });
    settle();
    // The delegate is told between the content's two messages: after it starts to leave and before
    // it is gone.
    EXPECT_EQ(m_log, (Log{ "content will-disappear", "popover dismissed", "content did-disappear" }));
    EXPECT_TRUE(weak.expired());
}

TEST_F(NavigationTest, TurnedAPopoverCoversTheTurnedWindowAndFollowsItsAnchor) {
    // A button at the bar's right, as the details button stands.
    auto button = std::make_shared<View>(Rect(270, 10, 40, 30));
    // The left margin takes up the change in width, so the button stays 10 points from the right
    // edge: 320 - 270 - 40 = 10. In a width of 568 that puts its middle at 568 - 10 - 20 = 538.
    button->setAutoresizingMask(View::FlexibleLeftMargin);
    m_root->view()->addSubview(button);
    auto content = std::make_shared<TestScreen>("content", m_log);
    auto popover = std::make_shared<PopoverController>(content);
    popover->setPopoverContentSize({ 200, 100 });
    popover->presentFromRect(button->bounds(), *button, PopoverController::Any, false);
    settle();
    Application::shared().rotateTo(InterfaceOrientation::LandscapeRight, 0);
    settle();
    ASSERT_TRUE(popover->panel() && popover->panel()->superview());
    EXPECT_EQ(popover->panel()->superview()->frame(), m_window->bounds()) << "taps anywhere outside reach it";
    Rect anchor = button->convertRect(button->bounds(), m_window.get());
    Rect panel = popover->panel()->frame();
    // The panel is centred on the anchor unless that would push it past the right edge. A panel
    // 200 wide could have its middle at 468 at most, short of the anchor's 538, so here the edge
    // decides.
    EXPECT_NEAR(panel.midX(), std::min(anchor.midX(), 568 - panel.width() / 2), 0.5);
    EXPECT_GE(panel.y(), anchor.maxY());
    // A shown popover keeps itself alive, so it is dismissed here rather than left to outlive the
    // test.
    popover->dismissPopover(false);
}

TEST_F(NavigationTest, APopoverTallerThanTheScreenTakesTheRoomBelowItsAnchor) {
    auto content = std::make_shared<TestScreen>("content", m_log);
    auto popover = std::make_shared<PopoverController>(content);
    // No content size is set, so the default height applies and has to be cut to the room
    // available.
    popover->presentFromRect({ 100, 100, 20, 20 }, *m_root->view(), PopoverController::Any, false);
    settle();
    Rect shown = content->view()->convertRect(content->view()->bounds(), m_window.get());
    // The anchor ends at y 120 in the root's view, so content placed below it starts no higher
    // than that in the window. Together with the bottom limit and the minimum height, this rules
    // out content that covers the anchor, runs off the screen or shrinks to a strip.
    EXPECT_GE(shown.y(), 120);
    EXPECT_LE(shown.maxY(), 568) << "the default content height does not pass the screen's bottom";
    EXPECT_GT(shown.height(), 300);
    popover->dismissPopover(false);
}

}  // namespace
}  // namespace platform

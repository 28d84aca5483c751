// The desktop window on SDL's offscreen driver: events are pushed into SDL's queue as a desktop would
// send them, and the window's surface is read back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DesktopDisplay.h"
#include "platform/ui/Event.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

// The root screen: it turns to every orientation and counts the turns.
class TurningScreen : public ViewController {
public:
    // Accepting every orientation lets the arrow test go all the way round.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { ++willRotate; }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override { ++didRotate; }
    // The start and the end of a turn are counted apart, so a turn that begins but does not finish
    // can be told from a whole one.
    int willRotate{ 0 };
    int didRotate{ 0 };
};

// Twenty rows of 44 points; it hears of every scroll.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // Twenty rows of 44 points make 880 points of content. In a table 90 points high that leaves
    // 790 to scroll.
    int numberOfRows(TableView&, int) override { return 20; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& path) override {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        return cell;
    }
    void scrollViewDidScroll(ScrollView& scroll) override { reported.push_back(scroll.contentOffset().y); }
    std::vector<double> reported;
};

// Keeps where the fingers on it were at each step.
class FingerRecorder : public View {
public:
    using View::View;
    // Began and moved are recorded, but not ended, so lifting the fingers adds no step.
    void touchesBegan(const std::vector<Touch*>&, const Event& event) override { record(event); }
    void touchesMoved(const std::vector<Touch*>&, const Event& event) override { record(event); }
    void record(const Event& event) {
        std::vector<Point> points;
        // With a null view the place is in window coordinates: this view starts at y = 90, yet a
        // press at 120 is recorded as 120, not 30.
        for (Touch* touch : event.allTouches()) points.push_back(touch->locationInView(nullptr));
        steps.push_back(points);
    }
    std::vector<std::vector<Point>> steps;
};

class FieldWatcher : public TextFieldDelegate {
public:
    bool textFieldShouldReturn(TextField&) override {
        ++returns;
        return true;
    }
    int returns{ 0 };
};

// Hears the application's life cycle from both sides: the delegate's steps and the notifications after them.
class LifeCycleRecorder : public ApplicationDelegate {
public:
    // Notifications go into the same list as the delegate's calls, so their order against each
    // other can be compared.
    LifeCycleRecorder() {
        for (const char* name :
             { ApplicationWillResignActiveNotification, ApplicationDidEnterBackgroundNotification,
               ApplicationWillEnterForegroundNotification, ApplicationDidBecomeActiveNotification })
            NotificationCenter::defaultCenter().addObserver(
                this, name, nullptr, [this](const Notification& notice) { steps.push_back(notice.name); });
    }
    // The handlers hold this object's address, so they must leave the shared centre before the
    // object does.
    ~LifeCycleRecorder() override { NotificationCenter::defaultCenter().removeObserver(this); }
    void willResignActive(Application&) override { steps.push_back("willResignActive"); }
    void didEnterBackground(Application&) override { steps.push_back("didEnterBackground"); }
    void willEnterForeground(Application&) override { steps.push_back("willEnterForeground"); }
    void didBecomeActive(Application&) override { steps.push_back("didBecomeActive"); }
    std::vector<std::string> steps;
};

class DesktopDisplayTest : public folivan::testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        m_savedProfile = DeviceProfile::current();
        // The offscreen driver gives SDL windows and surfaces without a desktop. It must be named
        // before DesktopDisplay::start().
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // A value left in the environment would make start() refuse, as the headless test shows.
        unsetenv("FOLIVAN_HEADLESS");
        Clock::useRealTime();
    }
    void TearDown() override {
        // The application is shared by all tests in the process, so a test that turned the device
        // must not hand its orientation to the next.
        Application::shared().rotateTo(InterfaceOrientation::Portrait, 0);
        // The window is let go while the display still runs; after that the display stops, and the
        // profile and environment are put back.
        m_window.reset();
        DesktopDisplay::stop();
        DeviceProfile::setCurrent(m_savedProfile);
        unsetenv("SDL_VIDEODRIVER");
        TestSandbox::TearDown();
    }

    // A device of that screen; the display started; a window of the screen's size shown with the scene.
    void show(double width = 200, double height = 300, double scale = 2) {
        // The order counts. start() refuses a device without a screen, so the profile comes first;
        // the window comes after start(), so that a desktop window is made for it.
        DeviceProfile profile = m_savedProfile;
        profile.idiom = DeviceProfile::Idiom::Phone;
        profile.screenSize = std::pair{ width, height };
        profile.screenScale = scale;
        DeviceProfile::setCurrent(profile);
        ASSERT_TRUE(DesktopDisplay::start());
        m_window = std::make_shared<Window>(Rect(0, 0, width, height));
        m_window->setRootViewController(m_screen);
        buildScene(*m_screen->view());
        m_window->makeKeyAndVisible();
        ASSERT_NE(DesktopDisplay::desktopWindowID(*m_window), 0u);
        // Clicks that come before a frame has been drawn are dropped, so a test's first click
        // would be lost without this wait.
        ASSERT_TRUE(
            RunLoop::main().runUntil([this] { return DesktopDisplay::framesDrawn(*m_window) > 0; }, 10));
    }

    void buildScene(View& root) {
        // The 200 x 300 points are split from top to bottom: the coloured strip to 40, button and
        // field from 50 to 80, the gesture view from 90 to 210, the table from there to 300. The
        // tests aim by these numbers: (50, 65) is the middle of the button, (145, 65) that of the
        // field.
        root.setBackgroundColor(Color::white());
        auto coloured = std::make_shared<View>(Rect(0, 0, 200, 40));
        coloured->setBackgroundColor(Color(0.9, 0.2, 0.1, 1));
        root.addSubview(coloured);
        m_label = std::make_shared<Label>(Rect(10, 5, 180, 30));
        m_label->setText("Folivan");
        coloured->addSubview(m_label);
        m_button = std::make_shared<Button>(Button::Type::RoundedRect);
        m_button->setFrame({ 10, 50, 80, 30 });
        m_button->setTitle("Press", ControlState::Normal);
        m_button->addTarget(
            this, [this](Control&, const Event*) { ++m_pressed; }, TouchUpInside);
        root.addSubview(m_button);
        m_field = std::make_shared<TextField>(Rect(100, 50, 90, 30));
        m_field->setDelegate(m_fieldWatcher);
        m_field->layer().setBorderWidth(1);
        root.addSubview(m_field);
        m_gestures = std::make_shared<FingerRecorder>(Rect(0, 90, 200, 120));
        m_gestures->setBackgroundColor(Color(0.2, 0.5, 0.9, 1));
        auto doubleTap =
            std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { ++m_doubleTaps; });
        doubleTap->setNumberOfTapsRequired(2);
        m_gestures->addGestureRecognizer(doubleTap);
        // Each report overwrites the last, so after a drag m_rotation holds the angle, in radians,
        // at which the fingers ended.
        auto rotation = std::make_shared<RotationGestureRecognizer>([this](GestureRecognizer& r) {
            m_rotation = static_cast<RotationGestureRecognizer&>(r).rotation();
        });
        m_gestures->addGestureRecognizer(rotation);
        root.addSubview(m_gestures);
        m_table = std::make_shared<TableView>(Rect(0, 210, 200, 90));
        // One object is both data source and delegate: it supplies the rows and hears the
        // scrolling.
        m_table->setDataSource(m_rows);
        m_table->setDelegate(m_rows);
        root.addSubview(m_table);
        m_table->reloadData();
    }

    SDL_Event event(Uint32 type) {
        // The braces zero the event, so fields that a helper does not set read as 0.
        SDL_Event e{};
        e.type = type;
        return e;
    }
    void button(Uint32 type, Point p, int clicks) {
        SDL_Event e = event(type);
        // Tests speak in points, SDL in the desktop window's units. At a factor of 2, the point
        // (50, 65) becomes (100, 130).
        double f = DesktopDisplay::pixelsPerPoint(*m_window);
        e.button.windowID = DesktopDisplay::desktopWindowID(*m_window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        // SDL counts quick clicks itself for a real mouse. A pushed event skips that, so the
        // caller gives the count.
        e.button.clicks = static_cast<Uint8>(clicks);
        e.button.x = static_cast<Sint32>(std::lround(p.x * f));
        e.button.y = static_cast<Sint32>(std::lround(p.y * f));
        SDL_PushEvent(&e);
    }
    void motion(Point p) {
        SDL_Event e = event(SDL_MOUSEMOTION);
        double f = DesktopDisplay::pixelsPerPoint(*m_window);
        e.motion.windowID = DesktopDisplay::desktopWindowID(*m_window);
        // The left button is marked as held, which makes the motion a drag and not a mere hover.
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = static_cast<Sint32>(std::lround(p.x * f));
        e.motion.y = static_cast<Sint32>(std::lround(p.y * f));
        SDL_PushEvent(&e);
    }
    void click(Point p, int clicks = 1) {
        // Both halves are just queued here. Nothing reaches the window until pump() runs the loop.
        button(SDL_MOUSEBUTTONDOWN, p, clicks);
        button(SDL_MOUSEBUTTONUP, p, clicks);
    }
    void wheel(Point p, int notchesUp) {
        SDL_Event e = event(SDL_MOUSEWHEEL);
        double f = DesktopDisplay::pixelsPerPoint(*m_window);
        e.wheel.windowID = DesktopDisplay::desktopWindowID(*m_window);
        // Positive is away from the user, so a negative number moves further down the content. The
        // whole and the precise amount are both filled in, and they must agree.
        e.wheel.y = notchesUp;
        e.wheel.preciseY = static_cast<float>(notchesUp);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = static_cast<Sint32>(std::lround(p.x * f));
        e.wheel.mouseY = static_cast<Sint32>(std::lround(p.y * f));
        SDL_PushEvent(&e);
    }
    void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        // SDL reports a key and the text it makes as separate events. This pushes just the key, so
        // letters must go through text().
        SDL_Event e = event(SDL_KEYDOWN);
        e.key.windowID = DesktopDisplay::desktopWindowID(*m_window);
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void text(const char* typed) {
        SDL_Event e = event(SDL_TEXTINPUT);
        e.text.windowID = DesktopDisplay::desktopWindowID(*m_window);
        // The event holds its text in a small fixed array; SDL_strlcpy cuts what does not fit and
        // ends it with a zero.
        SDL_strlcpy(e.text.text, typed, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    // Lets the display take every pushed event, then one more turn.
    static void pump() {
        // With no array to fill and a peek, SDL returns the number of waiting events and leaves
        // them in the queue.
        auto pending = [] {
            return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
        };
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !pending(); }, 10));
        // An empty queue means that the events were taken, not that all they set off is done, so
        // the loop gets a little more time.
        RunLoop::main().runFor(0.05);
    }
    Size desktopSize() const {
        int width = 0, height = 0;
        // Measured in the desktop's units and not in points, so a window of 200 x 300 points reads
        // 400 x 600 at a factor of 2.
        SDL_GetWindowSize(SDL_GetWindowFromID(DesktopDisplay::desktopWindowID(*m_window)), &width, &height);
        return { static_cast<double>(width), static_cast<double>(height) };
    }

    DeviceProfile m_savedProfile;
    // Made with the fixture, so each test counts turns from 0.
    std::shared_ptr<TurningScreen> m_screen{ std::make_shared<TurningScreen>() };
    std::shared_ptr<Window> m_window;
    std::shared_ptr<Label> m_label;
    std::shared_ptr<Button> m_button;
    std::shared_ptr<TextField> m_field;
    std::shared_ptr<FieldWatcher> m_fieldWatcher{ std::make_shared<FieldWatcher>() };
    std::shared_ptr<FingerRecorder> m_gestures;
    std::shared_ptr<TableView> m_table;
    std::shared_ptr<Rows> m_rows{ std::make_shared<Rows>() };
    int m_pressed{ 0 };
    int m_doubleTaps{ 0 };
    double m_rotation{ 0 };
};

TEST_F(DesktopDisplayTest, ClicksAreTapsWithTheirCount) {
    show();
    click({ 50, 65 });
    pump();
    EXPECT_EQ(m_pressed, 1);
    // A double click arrives as two clicks, the first with count 1 and the second with count 2,
    // and together they must fire the recogniser once.
    click({ 100, 120 }, 1);
    click({ 100, 120 }, 2);
    pump();
    EXPECT_EQ(m_doubleTaps, 1);
    // The count is unchanged: the clicks on the gesture view did not reach the button.
    EXPECT_EQ(m_pressed, 1);
}

// A click that comes before the window has shown a new screen was aimed at the screen a person saw: it
// reaches neither that screen nor the new one. Once drawn, the new screen takes clicks.
TEST_F(DesktopDisplayTest, NoClickReachesAScreenBeforeAFrameHasShownIt) {
    show();
    int presentedPresses = 0;
    auto presented = std::make_shared<ViewController>();
    auto button = std::make_shared<Button>(Button::Type::RoundedRect);
    // The new button lies exactly over the old one, so the same click hits whichever screen takes
    // it, and the two counters tell which.
    button->setFrame(m_button->frame());
    button->setTitle("Over", ControlState::Normal);
    button->addTarget(
        this, [&](Control&, const Event*) { ++presentedPresses; }, TouchUpInside);
    presented->view()->setBackgroundColor(Color::white());
    presented->view()->addSubview(button);
    // Read before the screen is presented, so a larger number later means that a frame has been
    // drawn since.
    int frames = DesktopDisplay::framesDrawn(*m_window);
    m_screen->presentViewController(presented, false);
    // The click is queued right after presenting, before the loop has had a turn in which to draw
    // the new screen.
    click({ 50, 65 });
    pump();
    EXPECT_EQ(presentedPresses, 0) << "the unseen screen took the click";
    EXPECT_EQ(m_pressed, 0) << "the covered screen took the click";
    // If pump() has already let that frame through, this ends at once.
    ASSERT_TRUE(
        RunLoop::main().runUntil([&] { return DesktopDisplay::framesDrawn(*m_window) > frames; }, 10));
    click({ 50, 65 });
    pump();
    EXPECT_EQ(presentedPresses, 1);
    EXPECT_EQ(m_pressed, 0);
    // The button's handler refers to a local counter, so the presented screen has to be gone
    // before the test returns.
    m_screen->dismissViewController(false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !m_screen->presentedViewController(); }, 10));
}

TEST_F(DesktopDisplayTest, ControlDragIsTwoFingersMirroredThroughTheCentre) {
    show();
    // A quarter circle of radius 40 round the window's centre (100, 150).
    SDL_SetModState(KMOD_LCTRL);
    // SDL's mouse events carry no modifier keys, so Ctrl is set in SDL's own keyboard state. It
    // has to stay set until pump() has had the events taken, and be cleared after that, since the
    // state belongs to the whole process.
    button(SDL_MOUSEBUTTONDOWN, { 140, 150 }, 1);
    for (int i = 1; i <= 10; ++i) {
        // At i = 5 the angle is 45 degrees and the pointer is at about (128.3, 178.3); at i = 10
        // it is at (100, 190), where the button is let go. The mirrored finger goes from (60, 150)
        // to (100, 110), so both stay inside the gesture view.
        double angle = M_PI / 2 * i / 10;
        motion({ 100 + 40 * std::cos(angle), 150 + 40 * std::sin(angle) });
    }
    button(SDL_MOUSEBUTTONUP, { 100, 190 }, 1);
    pump();
    SDL_SetModState(KMOD_NONE);
    // A quarter turn is about 1.571. The tolerance of 0.05, nearly 3 degrees, leaves room for
    // places rounded to whole pixels.
    EXPECT_NEAR(m_rotation, M_PI / 2, 0.05);
}

TEST_F(DesktopDisplayTest, ShiftControlDragIsTwoFingersMovingTogether) {
    show();
    // Shift is what tells this drag from the turning one: the second finger keeps its distance and
    // is not mirrored.
    SDL_SetModState(static_cast<SDL_Keymod>(KMOD_LCTRL | KMOD_LSHIFT));
    button(SDL_MOUSEBUTTONDOWN, { 100, 120 }, 1);
    motion({ 100, 150 });
    motion({ 110, 180 });
    button(SDL_MOUSEBUTTONUP, { 110, 180 }, 1);
    pump();
    SDL_SetModState(KMOD_NONE);
    using Fingers = std::vector<Point>;
    // The fingers stand 20 points left and right of the pointer, so a press at (100, 120) puts
    // them at x = 80 and x = 120, and they move as it moves. The release adds no fourth step.
    EXPECT_EQ(m_gestures->steps, (std::vector<Fingers>{ { { 80, 120 }, { 120, 120 } },
                                                        { { 80, 150 }, { 120, 150 } },
                                                        { { 90, 180 }, { 130, 180 } } }));
}

TEST_F(DesktopDisplayTest, FocusLostDuringAPressCancelsIt) {
    show();
    button(SDL_MOUSEBUTTONDOWN, { 50, 65 }, 1);
    // The press must have been taken before the focus goes, or there would be no touch to cancel.
    pump();
    EXPECT_TRUE(m_window->hasActiveTouches());
    SDL_Event lost = event(SDL_WINDOWEVENT);
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lost.window.windowID = DesktopDisplay::desktopWindowID(*m_window);
    SDL_PushEvent(&lost);
    // The late release falls inside the button, so it would count as a press if the touch were
    // still alive.
    button(SDL_MOUSEBUTTONUP, { 50, 65 }, 1);
    pump();
    EXPECT_FALSE(m_window->hasActiveTouches());
    EXPECT_EQ(m_pressed, 0);
}

TEST_F(DesktopDisplayTest, TheWheelScrollsTheTableUnderThePointerWithinItsContent) {
    show();
    wheel({ 100, 250 }, -3);
    pump();
    // Three notches down move the content 120 points, 40 for each.
    EXPECT_DOUBLE_EQ(m_table->contentOffset().y, 120);
    ASSERT_FALSE(m_rows->reported.empty());
    EXPECT_DOUBLE_EQ(m_rows->reported.back(), 120);
    // A hundred notches would ask for 4000 points more. The table stops at its last row: 880
    // points of content less its height of 90 is 790.
    wheel({ 100, 250 }, -100);
    pump();
    EXPECT_DOUBLE_EQ(m_table->contentOffset().y, m_table->maximumContentOffset().y);
    EXPECT_DOUBLE_EQ(m_table->contentOffset().y, 20 * 44 - 90);
    wheel({ 100, 250 }, 100);
    pump();
    EXPECT_DOUBLE_EQ(m_table->contentOffset().y, 0);
    // This point lies in the gesture view, so the place of the pointer decides what scrolls, not
    // the table's having scrolled before.
    wheel({ 100, 150 }, -3);
    pump();
    EXPECT_DOUBLE_EQ(m_table->contentOffset().y, 0) << "the wheel over another view leaves the table";
}

TEST_F(DesktopDisplayTest, TypingGoesToTheFieldOnlyWhileItIsTheFirstResponder) {
    show();
    // No field is the first responder yet, so this letter must be dropped and not kept for the
    // field that is clicked next.
    text("x");
    pump();
    click({ 145, 65 });
    pump();
    ASSERT_TRUE(m_field->isFirstResponder());
    EXPECT_EQ(m_field->text(), "") << "keys typed before the field took them reach nothing";
    text("abc");
    // Backspace takes the "c" away. Return goes to the delegate and adds nothing to the text.
    key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    pump();
    EXPECT_EQ(m_field->text(), "ab");
    EXPECT_EQ(m_fieldWatcher->returns, 1);
    // Once the field has given up being first responder, the "z" has nowhere to go.
    m_field->resignFirstResponder();
    text("z");
    pump();
    EXPECT_EQ(m_field->text(), "ab");
}

// A busy program reads the click on a field and the keys typed after it in one turn; the desktop turns
// the keys into text as it queues them, so text must be on before the field has taken the click.
TEST_F(DesktopDisplayTest, KeysQueuedBehindTheClickOnAFieldReachTheField) {
    show();
    pump();
    // The click is in the queue but not yet handled. SDL is asked right here whether text is on;
    // were it off, nothing would be typed and the comparison below would fail.
    click({ 145, 65 });
    // SDL's X11 driver makes text of a key as it reads it from the server, only while text is taken.
    if (SDL_GetEventState(SDL_TEXTINPUT) == SDL_ENABLE) text("a");
    pump();
    ASSERT_TRUE(m_field->isFirstResponder());
    EXPECT_EQ(m_field->text(), "a");
    m_field->resignFirstResponder();
}

TEST_F(DesktopDisplayTest, ControlArrowsTurnTheDeviceAndTheWindowWithIt) {
    show();
    EXPECT_EQ(desktopSize(), Size(400, 600));
    key(SDLK_RIGHT, KMOD_LCTRL);
    pump();
    // Orientations are compared by their numbers. The first turn to the right leads to 4, and
    // three more close the circle at 1.
    EXPECT_EQ(static_cast<int>(Application::shared().statusBarOrientation()), 4);
    EXPECT_EQ(m_screen->willRotate, 1);
    EXPECT_EQ(m_screen->didRotate, 1);
    // Width and height change places in the window's points and in the desktop's units alike.
    EXPECT_EQ(m_window->bounds().size, Size(300, 200));
    EXPECT_EQ(desktopSize(), Size(600, 400));
    key(SDLK_RIGHT);
    pump();
    EXPECT_EQ(m_screen->willRotate, 1) << "an arrow without Ctrl turns nothing";
    // Clockwise round: 4 -> 2 -> 3 -> 1; then back.
    for (int expected : { 2, 3, 1 }) {
        key(SDLK_RIGHT, KMOD_LCTRL);
        pump();
        EXPECT_EQ(static_cast<int>(Application::shared().statusBarOrientation()), expected);
    }
    // From 1, a turn to the left goes back to 3, the orientation that came before it on the way
    // round.
    key(SDLK_LEFT, KMOD_LCTRL);
    pump();
    EXPECT_EQ(static_cast<int>(Application::shared().statusBarOrientation()), 3);
}

TEST_F(DesktopDisplayTest, TheWindowFitsTheDisplayAtTheDevicesScaleOrLess) {
    // The offscreen display is 1024 x 768.
    show(320, 568, 2);
    // At a factor of 2 the window would be 1136 high, too much for 768. The height therefore fills
    // the display, and the width follows at the same factor, 768 / 568 or about 1.35, giving some
    // 433.
    EXPECT_EQ(desktopSize().height, 768);
    EXPECT_NEAR(desktopSize().width, 320 * 768.0 / 568, 1);
    EXPECT_NEAR(DesktopDisplay::pixelsPerPoint(*m_window), 768.0 / 568, 1e-9);

    // The expected factor is the smallest of three: the device's scale, usable width by width, and
    // usable height by height. For 568 x 320 in 1024 x 768 these are 2, 1.80 and 2.4, so the width
    // decides; for 768 x 1024 in 1280 x 1200 they are 1, 1.67 and 1.17, so the scale does.
    struct Case {
        Size points, usable;
        double scale, expected;
    };
    for (const Case& c :
         { Case{ { 200, 300 }, { 1024, 768 }, 2, 2 }, Case{ { 320, 568 }, { 1280, 1200 }, 2, 2 },
           Case{ { 568, 320 }, { 1024, 768 }, 2, 1024.0 / 568 },
           Case{ { 768, 1024 }, { 1280, 1200 }, 1, 1 } })
        EXPECT_DOUBLE_EQ(DesktopDisplay::pixelsPerPoint(c.points, c.usable, c.scale), c.expected)
            << c.points.width << " x " << c.points.height;
}

TEST_F(DesktopDisplayTest, TheWindowShowsWhatTheRendererDraws) {
    show();
    // One picture is read back from the desktop window and the other drawn afresh from the same
    // views at the same scale, so they may differ just by what happens on the way to the window.
    auto shown = DesktopDisplay::readBack(*m_window);
    auto drawn = ViewRenderer::render(*m_window, 2);
    ASSERT_TRUE(shown && drawn);
    const Bitmap &a = shown->bitmap(), &b = drawn->bitmap();
    // The loop below uses the first picture's width and height for both, so the sizes have to
    // match before it starts.
    ASSERT_EQ(a.width(), 400);
    ASSERT_EQ(a.height(), 600);
    ASSERT_EQ(b.width(), a.width());
    ASSERT_EQ(b.height(), a.height());
    // Holds the largest difference in any colour byte. The fourth byte of each pixel is passed
    // over.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            if (x % 4 != 3) worst = std::max(worst, std::abs(a.row(y)[x] - b.row(y)[x]));
    EXPECT_LE(worst, 2);
    // The coloured strip is there in the window's own pixels.
    const std::uint8_t* strip = a.row(70) + 4 * 390;
    EXPECT_GT(strip[0], 200);
    EXPECT_LT(strip[2], 60);
}

TEST_F(DesktopDisplayTest, OnlyAChangeDrawsAFrame) {
    show();
    // Lets frames still due from showing the window pass, so that they are not counted against the
    // label.
    RunLoop::main().runFor(0.2);
    int frames = DesktopDisplay::framesDrawn(*m_window);
    m_label->setText("Another text");
    ASSERT_TRUE(
        RunLoop::main().runUntil([&] { return DesktopDisplay::framesDrawn(*m_window) > frames; }, 10));
    // The wait above ends at the first new frame. This extra time would bring a second one to
    // light.
    RunLoop::main().runFor(0.1);
    EXPECT_EQ(DesktopDisplay::framesDrawn(*m_window), frames + 1);
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(DesktopDisplay::framesDrawn(*m_window), frames + 1) << "idling draws nothing";
    m_label->setText("Another text");
    RunLoop::main().runFor(0.1);
    EXPECT_EQ(DesktopDisplay::framesDrawn(*m_window), frames + 1) << "the same text is no change";
}

TEST_F(DesktopDisplayTest, AnUnchangingWindowLeavesTheMainLoopAsleep) {
    show();
    RunLoop::main().runFor(0.2);
    int wakes = 0;
    // The observer counts the times the loop gets ready to wait, so each count stands for one turn
    // of the loop.
    auto observer = RunLoop::main().addWaitObserver([&] { ++wakes; });
    RunLoop::main().runFor(1.0);
    // The observer refers to a local counter, so it is taken out as soon as the measured second is
    // over.
    RunLoop::main().removeWaitObserver(observer);
    // The slice's own start and end may each make a turn; the window asks for none.
    EXPECT_LE(wakes, 2) << "the main loop woke " << wakes << " times in a second with nothing to do";
    // A loop that never woke would also pass the count above, so a change must still bring a
    // frame.
    int frames = DesktopDisplay::framesDrawn(*m_window);
    m_label->setText("Woken by a change");
    EXPECT_TRUE(
        RunLoop::main().runUntil([&] { return DesktopDisplay::framesDrawn(*m_window) > frames; }, 10));
}

// The desktop takes the window away (hides or minimises it) and gives it back: the application goes to the
// background and comes back, its delegate hearing each step before its notification, and the window is
// drawn only while it is shown.
TEST_F(DesktopDisplayTest, AWindowTheDesktopTakesAwaySendsTheApplicationToTheBackgroundAndIsNotDrawn) {
    show();
    auto& application = Application::shared();
    // The application outlives the test, so its delegate is kept here and given back at the end.
    auto previous = application.delegate();
    auto recorder = std::make_shared<LifeCycleRecorder>();
    application.setDelegate(recorder);
    SDL_Window* desktop = SDL_GetWindowFromID(DesktopDisplay::desktopWindowID(*m_window));
    auto windowEvent = [&](Uint8 kind) {
        SDL_Event e = event(SDL_WINDOWEVENT);
        e.window.event = kind;
        e.window.windowID = DesktopDisplay::desktopWindowID(*m_window);
        SDL_PushEvent(&e);
    };
    struct Case {
        const char* name;
        std::function<void()> away, back;
        // Whether SDL still marks the window as shown while it is away. Hiding it clears the mark;
        // the minimise event is merely pushed, so the window itself stays as it was.
        bool shownAway;
    };
    // Hiding and showing are done to the window itself, and SDL sends the events for them.
    // Minimising and restoring are played by pushed events alone.
    const std::vector<Case> cases{
        { "hidden", [&] { SDL_HideWindow(desktop); }, [&] { SDL_ShowWindow(desktop); }, false },
        { "minimised", [&] { windowEvent(SDL_WINDOWEVENT_MINIMIZED); },
          [&] { windowEvent(SDL_WINDOWEVENT_RESTORED); }, true },
    };
    for (const auto& c : cases) {
        recorder->steps.clear();
        c.away();
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] { return application.applicationState() == Application::State::Background; }, 10))
            << c.name;
        // Counted once the background has been reached, so frames drawn on the way there do not
        // matter.
        int frames = DesktopDisplay::framesDrawn(*m_window);
        // A new text would draw a frame in a visible window, so the unchanged count shows that
        // drawing is held back.
        m_label->setText(std::string("Changed while ") + c.name);
        RunLoop::main().runFor(0.3);
        EXPECT_EQ(DesktopDisplay::framesDrawn(*m_window), frames)
            << c.name << ": a window nobody sees was drawn";
        EXPECT_EQ((SDL_GetWindowFlags(desktop) & SDL_WINDOW_SHOWN) != 0, c.shownAway)
            << c.name << ": the display put the window back by itself";
        // After coming back the frame count must rise: the text set in the meantime has yet to be
        // drawn.
        c.back();
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] { return application.applicationState() == Application::State::Active; }, 10))
            << c.name;
        EXPECT_TRUE(
            RunLoop::main().runUntil([&] { return DesktopDisplay::framesDrawn(*m_window) > frames; }, 10))
            << c.name << ": the window shown again is not drawn";
        EXPECT_EQ(
            recorder->steps,
            (std::vector<std::string>{ "willResignActive", ApplicationWillResignActiveNotification,
                                       "didEnterBackground", ApplicationDidEnterBackgroundNotification,
                                       "willEnterForeground", ApplicationWillEnterForegroundNotification,
                                       "didBecomeActive", ApplicationDidBecomeActiveNotification }))
            << c.name;
    }
    application.setDelegate(previous);
}

TEST_F(DesktopDisplayTest, AClosedWindowStopsTheMainLoop) {
    show();
    SDL_Event close = event(SDL_WINDOWEVENT);
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = DesktopDisplay::desktopWindowID(*m_window);
    SDL_PushEvent(&close);
    bool ran = false;
    // If the close did not stop the loop, run() would not return. This timer ends it after 10
    // seconds and sets the flag, so the test fails instead of hanging.
    RunLoop::main().schedule(10, false, [&] {
        ran = true;
        RunLoop::main().stop();
    });
    RunLoop::main().run();
    EXPECT_FALSE(ran) << "the close ended the loop before the fallback timer";
}

TEST_F(DesktopDisplayTest, HeadlessRunsOpenNoWindow) {
    DeviceProfile profile = m_savedProfile;
    // The device has a screen and the driver is still named, so the headless variable is the one
    // thing left to make start() refuse.
    profile.screenSize = std::pair{ 320.0, 568.0 };
    DeviceProfile::setCurrent(profile);
    setenv("FOLIVAN_HEADLESS", "1", 1);
    EXPECT_FALSE(DesktopDisplay::start());
    // Cleared so that the next refusal comes from the missing screen and not from this variable.
    unsetenv("FOLIVAN_HEADLESS");
    profile.screenSize.reset();
    DeviceProfile::setCurrent(profile);
    EXPECT_FALSE(DesktopDisplay::start()) << "a device without a screen";
    DeviceProfile::setCurrent(m_savedProfile);
    // The screen is back, so the third refusal is due to the environment: neither a driver nor a
    // display is named.
    profile.screenSize = std::pair{ 320.0, 568.0 };
    DeviceProfile::setCurrent(profile);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(DesktopDisplay::start()) << "no desktop named";
    // A window can be made and shown all the same. It has no desktop window behind it, which reads
    // as the ID 0.
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    EXPECT_EQ(DesktopDisplay::desktopWindowID(*window), 0u);
    EXPECT_FALSE(DesktopDisplay::isStarted());
}

}  // namespace
}  // namespace platform

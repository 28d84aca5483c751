/*
 * Touches controls in the fixture's window and checks both the state they end in and the events
 * they send. A test hands its control to record(), which appends the name of each event it hears
 * to m_events; the test then compares the sequence, or counts one name in it, and clears the list
 * before the next step. Most touches come from m_finger, while tests that change something under a
 * resting finger call the window's touchesDown and touchesUp themselves.
 */
#include <gtest/gtest.h>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Toolbar.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

class ControlTest : public folivan::testing::ScreenFixture {
protected:
    // Records each event a control sends, by name.
    void record(Control& control) {
        // A handler is not told which event called it, so each event gets a registration of its
        // own that carries its name.
        const std::pair<unsigned, const char*> events[] = { { TouchDown, "down" },
                                                            { TouchUpInside, "up-inside" },
                                                            { TouchUpOutside, "up-outside" },
                                                            { TouchCancel, "cancel" },
                                                            { ValueChanged, "changed" } };
        for (auto [event, name] : events) {
            // The name is copied because a lambda cannot capture a structured binding before
            // C++20.
            std::string text = name;
            control.addTarget(
                this, [this, text](Control&, const Event*) { m_events.push_back(text); }, event);
        }
    }
    // Names stand in the order in which the events were sent, so a comparison checks order as well
    // as presence.
    std::vector<std::string> m_events;
};

TEST_F(ControlTest, ButtonSendsPerEventAndFallsBackToTheNormalTitle) {
    auto button = Button::make(Button::Type::RoundedRect, { 10, 10, 100, 40 });
    m_window->addSubview(button);
    button->setTitle("Options", Normal);
    button->setTitle("Done", Selected);
    record(*button);
    m_finger->tap(*button);
    EXPECT_EQ(m_events, (std::vector<std::string>{ "down", "up-inside" }));
    EXPECT_EQ(button->currentTitle(), "Options");
    // Highlighted was given no title, so the Normal one answers for it. Selected has its own,
    // which shows once the button is selected.
    EXPECT_EQ(button->titleForState(Highlighted), "Options");
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "Done");
    // The window finds the button by the title it shows now, no longer by "Options".
    EXPECT_EQ(m_window->findView("Done"), button);

    // A null target stands for all of them: the handlers that record() added under this fixture go
    // too.
    button->removeTarget(nullptr);
    m_events.clear();
    m_finger->tap(*button);
    EXPECT_TRUE(m_events.empty());
    button->setEnabled(false);
    // The handlers were removed above, so they are added again; without them the empty list below
    // would prove nothing about the disabled button.
    record(*button);
    m_finger->tap(*button);
    EXPECT_TRUE(m_events.empty()) << "a disabled button takes no touch";
}

TEST_F(ControlTest, AButtonDisabledUnderTheFingerLetsGoOfTheTouch) {
    auto button = Button::make(Button::Type::RoundedRect, { 10, 10, 100, 40 });
    m_window->addSubview(button);
    button->setTitle("Shoot", Normal);
    record(*button);
    // Enabled again before the finger lifts: the touch it let go of stays gone.
    for (bool enabledAgain : { false, true }) {
        m_events.clear();
        double time = platform::Clock::now();
        // The touch is given to the window in two halves, since a tap by m_finger leaves no room
        // to disable the button in between.
        m_window->touchesDown({ platform::TouchInjector::centreOf(*button) }, 1, time);
        EXPECT_TRUE(button->isHighlighted());
        // Disabling ends the touch at once: the highlight goes here, and "cancel" is sent in place
        // of an up event.
        button->setEnabled(false);
        EXPECT_FALSE(button->isHighlighted());
        if (enabledAgain) button->setEnabled(true);
        m_window->touchesUp(time + 0.05);
        EXPECT_EQ(m_events, (std::vector<std::string>{ "down", "cancel" })) << enabledAgain;
        // The first pass leaves the button disabled, and the next touch needs it enabled.
        button->setEnabled(true);
    }
    m_events.clear();
    m_finger->tap(*button);
    EXPECT_EQ(m_events, (std::vector<std::string>{ "down", "up-inside" })) << "the next touch is taken";
}

TEST_F(ControlTest, SwitchReportsUpInsideOnlyWhenTheFingerLiftsOnIt) {
    auto control = std::make_shared<Switch>();
    // The switch covers x from 100 to 179 and y from 100 to 127, so the drag below starts near its
    // middle and ends far outside.
    control->setFrame({ 100, 100, 79, 27 });
    m_window->addSubview(control);
    record(*control);
    m_finger->tap(*control);
    EXPECT_TRUE(control->isOn());
    // The value changes before "up-inside" is sent, so a handler of that event already finds the
    // new state.
    EXPECT_EQ(m_events, (std::vector<std::string>{ "down", "changed", "up-inside" }));
    m_events.clear();
    m_finger->drag({ 140, 113 }, { 300, 400 });
    EXPECT_FALSE(control->isOn()) << "a drag that ends outside still flips the switch";
    EXPECT_EQ(m_events, (std::vector<std::string>{ "down", "changed", "up-outside" }));
    m_events.clear();
    // The drag left the switch off, so this is a real change, and still it sends nothing: events
    // tell of fingers, not of code.
    control->setOn(true);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(ControlTest, SegmentsChooseOnTouchAndSkipDisabledOnes) {
    auto control = std::make_shared<SegmentedControl>(std::vector<std::string>{ "A", "B", "C" });
    // Three segments share 300 points, 100 each, so the taps at x = 150 and x = 250 hit the
    // middles of segments 1 and 2.
    control->setFrame({ 0, 100, 300, 30 });
    m_window->addSubview(control);
    control->setEnabled(false, 1);
    record(*control);
    control->setSelectedSegmentIndex(0);
    EXPECT_TRUE(m_events.empty()) << "choosing in code sends nothing";
    m_finger->tap({ 150, 115 });
    EXPECT_EQ(control->selectedSegmentIndex(), 0) << "the disabled segment cannot be chosen";
    m_finger->tap({ 250, 115 });
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    // Just "changed" is counted, because the list may also hold the touch events of both taps.
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "changed"), 1);
    m_events.clear();
    m_finger->tap({ 250, 115 });
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "changed"), 0) << "the chosen segment again";
    // An index past the last segment clears the choice, which reads as -1.
    control->setSelectedSegmentIndex(7);
    EXPECT_EQ(control->selectedSegmentIndex(), -1);
    // The frame is in the control's own coordinates, so y is 0 although the control sits at 100.
    EXPECT_EQ(control->segment(2)->frame(), (Rect{ 200, 0, 100, 30 }));
}

TEST_F(ControlTest, SliderFollowsTheFinger) {
    auto slider = std::make_shared<Slider>();
    slider->setFrame({ 0, 200, 200, 30 });
    slider->setMaximumValue(10);
    m_window->addSubview(slider);
    record(*slider);
    m_finger->drag({ 20, 215 }, { 150, 215 }, 4);
    // The finger ends at 150 of 200 points, and 150 / 200 of the range up to 10 is 7.5.
    EXPECT_DOUBLE_EQ(slider->value(), 7.5);
    // Two or more changes show that the slider reports while the finger moves, not just once at
    // the end.
    EXPECT_GE(std::count(m_events.begin(), m_events.end(), "changed"), 2);
    slider->setValue(42);
    EXPECT_DOUBLE_EQ(slider->value(), 10) << "kept within its range";
}

TEST_F(ControlTest, ToolbarItemsShareTheRoomAndTapThroughTheirButtons) {
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 524, 320, 44));
    m_window->addSubview(toolbar);
    int done = 0;
    auto space = std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::FlexibleSpace, nullptr);
    auto item =
        std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Done, [&done](BarButtonItem&) { ++done; });
    toolbar->setItems({ space, item });
    auto shown = item->shownView();
    ASSERT_NE(shown, nullptr);
    // The last item ends 8 points before the toolbar's right edge. Without the flexible space
    // taking up the room, it would not have to.
    EXPECT_NEAR(shown->frame().maxX(), 320 - 8, 1e-9) << "the flexible space pushed it to the right";
    ASSERT_TRUE(m_finger->tapText("Done"));
    EXPECT_EQ(done, 1);
    item->setEnabled(false);
    // The tap goes to the same view as before, so the count staying at 1 is due to the disabled
    // item.
    m_finger->tap(*shown);
    EXPECT_EQ(done, 1);
}

// A screen may change its toolbar while a finger rests on one of its buttons (edit mode counting the
// chosen documents): the button of an item still shown stays, so lifting the finger still taps it; a
// button taken away takes no tap.
TEST_F(ControlTest, ATapThatBeganOnAToolbarButtonEndsOnItThoughTheToolbarChangedMeanwhile) {
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 524, 320, 44));
    m_window->addSubview(toolbar);
    // Counts the taps that reach "Edit". The lambda holds it by reference, so setting it to 0
    // before a case works for that handler too.
    int edits = 0;
    auto space = std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::FlexibleSpace, nullptr);
    auto edit = std::make_shared<BarButtonItem>("Edit", BarButtonItem::Style::Bordered,
                                                [&](BarButtonItem&) { ++edits; });
    auto trash = std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Trash, nullptr);
    auto count = std::make_shared<BarButtonItem>("3 chosen", BarButtonItem::Style::Plain, nullptr);
    // The change is run between finger down and finger up; edits is the number of taps that must
    // have arrived after that.
    struct Case {
        std::string name;
        std::function<void()> change;
        int edits;
    };
    const std::vector<Case> cases = {
        { "the same items again",
          [&] {
              toolbar->setItems({ space, edit });
          },
          1 },
        { "an item added before the space",
          [&] {
              toolbar->setItems({ trash, space, edit });
          },
          1 },
        { "an item taken away",
          [&] {
              toolbar->setItems({ space, edit });
          },
          1 },
        { "an item replaced",
          [&] {
              toolbar->setItems({ count, space, edit });
          },
          1 },
        { "the button's own style",
          [&] {
              // Nothing sets the style back, so the last case runs with the Done style as well.
              edit->setStyle(BarButtonItem::Style::Done);
              toolbar->setItems({ count, space, edit });
          },
          1 },
        { "the button taken away",
          [&] {
              toolbar->setItems({ count, space });
          },
          0 },
    };
    for (const auto& [name, change, expected] : cases) {
        // Each case starts from the same two items, whatever the one before it left in the
        // toolbar.
        toolbar->setItems({ space, edit });
        // The button is looked up before the change, so the finger goes down on the one that the
        // change may keep or take away.
        auto view = toolbar->findView("Edit");
        ASSERT_TRUE(view) << name;
        edits = 0;
        double time = platform::Clock::now();
        m_window->touchesDown({ platform::TouchInjector::centreOf(*view) }, 1, time);
        change();
        // No place is given, so the finger lifts where it went down. With the flexible space
        // before it, "Edit" stays at the right when items are put in front.
        m_window->touchesUp(time + 0.05);
        EXPECT_EQ(edits, expected) << name;
    }
}

TEST_F(ControlTest, PageControlsStepTowardsTheTapAndSpinnersHideWhenStopped) {
    auto dots = std::make_shared<PageControl>();
    dots->setFrame({ 0, 400, 320, 36 });
    dots->setNumberOfPages(5);
    dots->setCurrentPage(2);
    m_window->addSubview(dots);
    record(*dots);
    // The middle of the control is x = 160. A tap at 300 lies right of it and goes one page on,
    // from 2 to 3, not to the page under the finger; a tap at 20 goes one back.
    m_finger->tap({ 300, 418 });
    EXPECT_EQ(dots->currentPage(), 3);
    m_finger->tap({ 20, 418 });
    EXPECT_EQ(dots->currentPage(), 2);
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "changed"), 2);
    // With 5 pages the last index is 4, and a larger one is brought down to it.
    dots->setCurrentPage(9);
    EXPECT_EQ(dots->currentPage(), 4);

    // The spinner is in no window: starting and stopping alone decide whether it is hidden, and it
    // begins hidden.
    ActivityIndicatorView spinner;
    EXPECT_TRUE(spinner.isHidden());
    spinner.startAnimating();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
}

}  // namespace
}  // namespace platform

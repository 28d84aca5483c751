/*
 * Checks the view tree of the UI layer: frames under a transform, autoresizing, coordinate
 * conversion, move hooks, lookup, hit testing, the window's change count and the layout pass. The
 * geometry and tree tests build a few views by hand and read results straight back. Layout is
 * different: marking a view only queues work, so those tests mark views, run the main run loop
 * through turn() and then compare counters kept by CountingView. Their fixture starts from a tree
 * whose first layouts are already done and zeroed, so a count seen later comes from the test
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

// The view's centre is (60, 40), and the quarter turn is made about it. The 100 by 40 box becomes
// 40 by 100, so its origin is (60 - 20, 40 - 50) = (40, -10).
TEST(ViewTest, FrameIsTheBoundingBoxUnderTheTransform) {
    View view(Rect(10, 20, 100, 40));
    view.setTransform(AffineTransform::rotation(M_PI / 2));
    Rect frame = view.frame();
    EXPECT_NEAR(frame.x(), 40, 1e-9);
    EXPECT_NEAR(frame.y(), -10, 1e-9);
    EXPECT_NEAR(frame.width(), 40, 1e-9);
    EXPECT_NEAR(frame.height(), 100, 1e-9);
    // Setting a frame under a quarter turn gives the bounds the swapped size.
    view.setFrame({ 0, 0, 30, 60 });
    // The bounds are measured before the transform, so a 30 by 60 frame needs 60 by 30 bounds,
    // while the centre is simply the middle of the frame, (15, 30).
    EXPECT_NEAR(view.bounds().width(), 60, 1e-9);
    EXPECT_NEAR(view.bounds().height(), 30, 1e-9);
    EXPECT_EQ(view.centre(), (Point{ 15, 30 }));
}

// The parent grows by 100 across and 50 down, and only the parts named in the mask take up that
// change. With both side margins flexible, each starts at 10 and takes 50, so x becomes 60. Height
// and bottom margin both start at 20 and take 25 each, giving a height of 45. With no flexible
// part the child keeps its place and size.
TEST(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
    struct Case {
        unsigned mask;
        Rect expected;
    };
    const Case cases[] = {
        { View::FlexibleWidth, { 10, 10, 180, 20 } },
        { View::FlexibleLeftMargin, { 110, 10, 80, 20 } },
        { View::FlexibleLeftMargin | View::FlexibleRightMargin, { 60, 10, 80, 20 } },
        { View::FlexibleHeight | View::FlexibleBottomMargin, { 10, 10, 80, 45 } },
        { View::FlexibleNone, { 10, 10, 80, 20 } },
    };
    for (const Case& c : cases) {
        // Each case gets a fresh parent and child, since a resize changes the child's frame for
        // good.
        auto parent = std::make_shared<View>(Rect(0, 0, 100, 50));
        auto child = std::make_shared<View>(Rect(10, 10, 80, 20));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({ 0, 0, 200, 100 });
        EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
    }
}

// Going up from inner, (0, 0) becomes (5, 5) in outer. Taking off outer's bounds origin gives (5,
// -95), and adding outer's place in the window gives (25, -65). A null view stands for the
// window's coordinates, and convertPointFrom() must undo the same steps.
TEST(ViewTest, ConvertsPointsThroughOffsetsAndScrolledBounds) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto outer = std::make_shared<View>(Rect(20, 30, 200, 200));
    auto inner = std::make_shared<View>(Rect(5, 5, 50, 50));
    window->addSubview(outer);
    outer->addSubview(inner);
    outer->setBounds({ 0, 100, 200, 200 });  // scrolled down by 100
    EXPECT_EQ(inner->convertPoint({ 0, 0 }, nullptr), (Point{ 25, -65 }));
    EXPECT_EQ(inner->convertPointFrom({ 25, -65 }, nullptr), (Point{ 0, 0 }));
    EXPECT_EQ(inner->window(), window.get());
}

// The did-hooks ask for the superview and window at the moment of the call, so the recorded words
// show whether the tree had already changed by then.
class Recording : public View {
public:
    using View::View;
    void willMoveToSuperview(View* next) override { events.push_back(next ? "will-move" : "will-leave"); }
    void didMoveToSuperview() override { events.push_back(superview() ? "did-move" : "did-leave"); }
    void didMoveToWindow() override { events.push_back(window() ? "in-window" : "out-of-window"); }
    std::vector<std::string> events;
};

TEST(ViewTest, TreeChangesCallTheMoveHooksInOrder) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto view = std::make_shared<Recording>(Rect(0, 0, 10, 10));
    window->addSubview(view);
    view->removeFromSuperview();
    // Both on the way in and on the way out the superview hooks come first and the window hook
    // last. Code in didMoveToWindow() can therefore count on the new superview being in place.
    EXPECT_EQ(view->events, (std::vector<std::string>{ "will-move", "did-move", "in-window", "will-leave",
                                                       "did-leave", "out-of-window" }));
    EXPECT_EQ(view->superview(), nullptr);
}

// The end of the subview list is the front and its beginning the back. Label a is added first, so
// bringing it forward really reorders the list, and sending it back reorders it again. findView()
// matches a label's text as well as an accessibility label, and gives null when neither fits.
TEST(ViewTest, SubviewOrderTagsAndFinding) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto a = std::make_shared<Label>(Rect(0, 0, 10, 10));
    auto b = std::make_shared<View>(Rect(0, 0, 10, 10));
    a->setText("Hello");
    b->setTag(7);
    b->setAccessibilityLabel("Take photo");
    root->addSubview(a);
    root->addSubview(b);
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(root->subviews().back(), a);
    root->sendSubviewToBack(a.get());
    EXPECT_EQ(root->subviews().front(), a);
    EXPECT_EQ(root->viewWithTag(7), b.get());
    EXPECT_EQ(root->findView("Hello"), a);
    EXPECT_EQ(root->findView("Take photo"), b);
    EXPECT_EQ(root->findView("Nothing"), nullptr);
    EXPECT_NE(root->describeTree().find("Label {{0, 0}, {10, 10}} \"Hello\""), std::string::npos);
}

// Gives up touches on its own area but keeps those its subviews take, because View::hitTest()
// returns the deepest view hit and only a hit on the view itself is turned into null.
class Catcher : public View {
public:
    using View::View;
    View* hitTest(Point point, const Event* event) override {
        View* hit = View::hitTest(point, event);
        return hit == this ? nullptr : hit;
    }
};

// The views overlap on purpose, with back lying under the others. The button sits at (10, 10)
// inside pass, which puts it at (60, 60) in root. So (65, 65) reaches it, while (55, 55) hits only
// pass, whose null answer lets the search go on to back. A point outside root hits nothing.
TEST(ViewTest, HitTestingSkipsHiddenAndInertViewsAndHonoursOverrides) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto back = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto label = std::make_shared<Label>(Rect(0, 0, 50, 50));
    auto hidden = std::make_shared<View>(Rect(0, 0, 50, 50));
    auto pass = std::make_shared<Catcher>(Rect(50, 50, 50, 50));
    auto button = std::make_shared<View>(Rect(10, 10, 10, 10));
    hidden->setHidden(true);
    root->addSubview(back);
    root->addSubview(label);
    root->addSubview(hidden);
    root->addSubview(pass);
    pass->addSubview(button);
    EXPECT_EQ(root->hitTest({ 10, 10 }, nullptr), back.get());  // the label and the hidden view take no touch
    EXPECT_EQ(root->hitTest({ 55, 55 }, nullptr), back.get());  // the pass-through view's own area
    EXPECT_EQ(root->hitTest({ 65, 65 }, nullptr), button.get());  // its subview still takes touches
    EXPECT_EQ(root->hitTest({ 150, 10 }, nullptr), nullptr);
}

TEST(ViewTest, WhatIsDrawnMovesTheWindowsChangeCountAndNothingElseDoes) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto view = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto label = std::make_shared<Label>(Rect(0, 0, 100, 20));
    view->addSubview(label);
    auto loose = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::uint64_t count = window->changeCount();
    // Tells whether the count moved since the last call and takes the new value as the base, so
    // each step is judged on its own. Only a difference matters, not by how much the count went
    // up.
    auto moved = [&] {
        bool changed = window->changeCount() != count;
        count = window->changeCount();
        return changed;
    };
    window->addSubview(view);
    EXPECT_TRUE(moved()) << "a subview added";
    struct Case {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    // The steps share the same views and run in this order. The repeated frame and the repeated
    // text are no-ops only because the step before them set the same values.
    const Case cases[] = {
        { "a new frame",
          [&] {
              view->setFrame({ 10, 0, 100, 100 });
          },
          true },
        { "the same frame",
          [&] {
              view->setFrame({ 10, 0, 100, 100 });
          },
          false },
        { "a background", [&] { view->setBackgroundColor(Color::black()); }, true },
        { "hidden", [&] { view->setHidden(true); }, true },
        { "alpha", [&] { view->setAlpha(0.5); }, true },
        { "a border on the layer", [&] { view->layer().setBorderWidth(2); }, true },
        { "a label's text", [&] { label->setText("new"); }, true },
        { "the same text", [&] { label->setText("new"); }, false },
        { "a tag", [&] { view->setTag(3); }, false },
        { "a view outside the window", [&] { loose->setBackgroundColor(Color::white()); }, false },
        { "asked for", [&] { view->setNeedsDisplay(); }, true },
        { "a subview brought to the front", [&] { window->bringSubviewToFront(view.get()); }, true },
        { "a subview removed", [&] { label->removeFromSuperview(); }, true },
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(moved(), c.moves) << c.what;
    }
}

// Counts its layouts; what it does in one is up to the test.
class CountingView : public View {
public:
    explicit CountingView(const Rect& frame = {}) : View(frame) {}
    // Counts the call before running the hook, so a hook that changes the tree already sees this
    // layout counted.
    void layoutSubviews() override {
        ++layouts;
        if (onLayout) onLayout();
    }
    int layouts{ 0 };
    std::function<void()> onLayout;
};

// The layout tests share this tree of 111 counting views. The leaf l of branch b is leaves[10 * b
// + l], so leaves[42] is the third leaf of branches[4].
class LayoutPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<Window>(Rect(0, 0, 320, 568));
        // Ten branches of ten leaves under one root.
        root = std::make_shared<CountingView>(Rect(0, 0, 320, 568));
        for (int b = 0; b < 10; ++b) {
            auto branch = std::make_shared<CountingView>(Rect(0, 0, 320, 50));
            root->addSubview(branch);
            branches.push_back(branch);
            for (int l = 0; l < 10; ++l) {
                auto leaf = std::make_shared<CountingView>(Rect(0, 0, 30, 30));
                branch->addSubview(leaf);
                leaves.push_back(leaf);
            }
        }
        // Putting the tree into the window leaves its views waiting for their first layout. One
        // turn carries that out, and the reset then hides it from the tests.
        window->addSubview(root);
        turn();
        resetCounts();
    }
    // Runs one more turn while the fixture's views still exist, so work left on the shared main
    // run loop is less likely to meet the next test.
    void TearDown() override {
        root->removeFromSuperview();
        turn();
    }

    static void turn() { RunLoop::main().runFor(0.01); }
    // Counts only the views made in SetUp(). A view that a test creates itself is left out, and a
    // branch taken out of the tree still counts because the vectors hold on to it.
    int totalLayouts() const {
        int total = root->layouts;
        for (const auto& v : branches) total += v->layouts;
        for (const auto& v : leaves) total += v->layouts;
        return total;
    }
    void resetCounts() {
        root->layouts = 0;
        for (const auto& v : branches) v->layouts = 0;
        for (const auto& v : leaves) v->layouts = 0;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<CountingView> root;
    std::vector<std::shared_ptr<CountingView>> branches, leaves;
};

TEST_F(LayoutPassTest, EveryNewViewIsLaidOutOnceOnTheNextTurn) {
    auto fresh = std::make_shared<CountingView>();
    auto freshChild = std::make_shared<CountingView>();
    fresh->addSubview(freshChild);
    // Put together outside the window, then added: both wait for the window's pass.
    branches[3]->addSubview(fresh);
    // Adding a view lays nothing out on the spot; the work waits for the run loop.
    EXPECT_EQ(fresh->layouts, 0);
    turn();
    EXPECT_EQ(fresh->layouts, 1);
    EXPECT_EQ(freshChild->layouts, 1);
    EXPECT_EQ(totalLayouts(), 0) << "views that needed nothing were laid out";
}

// The two marked leaves lie in different branches, 4 and 9. A total of 2 shows that neither their
// branches nor the root are laid out on the way down to them.
TEST_F(LayoutPassTest, APassLaysOutOnlyTheMarkedViewsOnceEachHoweverOftenAsked) {
    for (int i = 0; i < 5; ++i) {
        leaves[42]->setNeedsLayout();
        leaves[97]->setNeedsLayout();
    }
    turn();
    EXPECT_EQ(leaves[42]->layouts, 1);
    EXPECT_EQ(leaves[97]->layouts, 1);
    EXPECT_EQ(totalLayouts(), 2);
    turn();
    // The counters were not reset, so an unchanged total of 2 means the second turn added nothing.
    EXPECT_EQ(totalLayouts(), 2) << "a later turn with nothing marked lays nothing out";

    // A new size marks the view and its subviews are resized: the view is laid out, not its siblings.
    resetCounts();
    branches[5]->setFrame({ 0, 0, 300, 60 });
    turn();
    EXPECT_EQ(branches[5]->layouts, 1);
    EXPECT_EQ(totalLayouts(), 1);
}

TEST_F(LayoutPassTest, AViewMarkedDuringAPassIsLaidOutOnTheNextTurn) {
    // The first leaf, laid out already in this pass, is marked by the last one's layout.
    leaves[99]->onLayout = [&] { leaves[0]->setNeedsLayout(); };
    leaves[99]->setNeedsLayout();
    // This single call runs the loop for 10 ms, which is enough for the first pass and for the one
    // that the late mark asks for.
    turn();
    EXPECT_EQ(leaves[99]->layouts, 1);
    EXPECT_EQ(leaves[0]->layouts, 1);
    // Without this, a further layout of the last leaf would mark the first one again.
    leaves[99]->onLayout = nullptr;
    EXPECT_EQ(totalLayouts(), 2);
}

// The hook changes root's subviews while the pass is going through them. Removing branches[1]
// moves branches[2] one place down the list, so a walk by plain index would step over it; its
// count of 1 shows that it is still reached.
TEST_F(LayoutPassTest, LayoutMayRemoveAndAddSubviewsOfTheViewBeingWalked) {
    auto added = std::make_shared<CountingView>();
    branches[0]->onLayout = [&] {
        branches[1]->removeFromSuperview();
        root->addSubview(added);
    };
    branches[0]->setNeedsLayout();
    branches[2]->setNeedsLayout();
    // Two turns, because a view added during the first pass may have to wait for the next one.
    turn();
    turn();
    EXPECT_EQ(branches[0]->layouts, 1);
    EXPECT_EQ(branches[2]->layouts, 1);
    EXPECT_EQ(added->layouts, 1);
    EXPECT_EQ(added->superview(), root.get());
}

// The mark has to outlive the time outside the window. leaves[45] belongs to branches[4], so it
// leaves and returns with it, and the total of 1 shows that putting the branch back marks no other
// view of the fixture.
TEST_F(LayoutPassTest, AViewMarkedOutsideTheWindowIsLaidOutWhenItComesBack) {
    auto branch = branches[4];
    branch->removeFromSuperview();
    leaves[45]->setNeedsLayout();
    turn();
    EXPECT_EQ(leaves[45]->layouts, 0);
    root->addSubview(branch);
    turn();
    EXPECT_EQ(leaves[45]->layouts, 1);
    EXPECT_EQ(totalLayouts(), 1);
}

}  // namespace
}  // namespace platform

// A text view's content is its wrapped text; text taller than the view scrolls under a finger once the
// view takes touches, and never past its end.
#include <gtest/gtest.h>

#include "platform/ui/TextView.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace folivan::testing {
namespace {

using namespace platform;

class TextViewTest : public ScreenFixture {};

TEST_F(TextViewTest, LongTextScrollsWithinItsHeight) {
    auto view = std::make_shared<TextView>(Rect(0, 100, 320, 200));
    m_window->addSubview(view);
    std::string text;
    for (int i = 0; i < 30; ++i) text += "A line of recognised text that wraps in a narrow view.\n";
    view->setText(text);
    double height = view->contentSize().height;
    EXPECT_GT(height, 1000);
    EXPECT_EQ(view->contentSize().width, 320);

    m_finger->drag({ 160, 280 }, { 160, 130 });
    settle();
    EXPECT_EQ(view->contentOffset().y, 0) << "not interactive by default";

    view->setUserInteractionEnabled(true);
    m_finger->drag({ 160, 280 }, { 160, 130 });
    settle();
    EXPECT_GT(view->contentOffset().y, 100);
    for (int i = 0; i < 20; ++i) m_finger->drag({ 160, 280 }, { 160, 110 });
    settle();
    EXPECT_LE(view->contentOffset().y, height - 200 + 0.5);

    // Narrower, the same text wraps onto more lines.
    view->setFrame(Rect(0, 100, 160, 200));
    EXPECT_GT(view->contentSize().height, height);
    view->setText("");
    EXPECT_EQ(view->contentSize().height, 0);
}

}  // namespace
}  // namespace folivan::testing

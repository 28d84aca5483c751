/*
 * Checks a search bar by the calls its delegate gets, with the shared keyboard doing the typing
 * and the finger the tapping. The log gathers its callbacks in one list, so a test can compare
 * what came and in what order. The typing test first makes the bar first responder, since the
 * keyboard types into whichever view holds that role.
 */
#include <gtest/gtest.h>

#include "platform/ui/Keyboard.h"
#include "platform/ui/SearchBar.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

class SearchLog : public SearchBarDelegate {
public:
    void searchBarTextDidChange(SearchBar&, const std::string& text) override {
        events.push_back("text " + text);
    }
    void searchBarSearchButtonClicked(SearchBar&) override { events.push_back("search"); }
    void searchBarCancelButtonClicked(SearchBar&) override { events.push_back("cancel"); }
    bool searchBarShouldEndEditing(SearchBar&) override {
        // Logged before the answer is given, so a refusal leaves a trace too.
        events.push_back("should end");
        return allowEnd;
    }
    std::vector<std::string> events;
    bool allowEnd{ true };
};

class SearchBarTest : public folivan::testing::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        m_bar = std::make_shared<SearchBar>(Rect(0, 20, 320, 44));
        m_bar->setDelegate(m_log);
        m_bar->setShowsCancelButton(true);
        m_window->addSubview(m_bar);
        // Gives the cancel button its place before a test taps it.
        m_window->layoutIfNeeded();
    }
    std::shared_ptr<SearchLog> m_log{ std::make_shared<SearchLog>() };
    std::shared_ptr<SearchBar> m_bar;
};

TEST_F(SearchBarTest, TypingSearchingAndCancellingReachTheDelegate) {
    ASSERT_TRUE(m_bar->becomeFirstResponder());
    Keyboard::shared().type("ta");
    Keyboard::shared().type("x");
    // Deleting reports a change just as typing does, and the report carries the whole text, not
    // the letter that changed.
    Keyboard::shared().deleteBackward();
    Keyboard::shared().pressReturn();
    EXPECT_TRUE(m_finger->tap(*m_bar->cancelButton()));
    // There is no "should end" in the list: neither return nor the cancel button makes the bar ask
    // to end its editing.
    EXPECT_EQ(m_log->events,
              (std::vector<std::string>{ "text ta", "text tax", "text ta", "search", "cancel" }));
    EXPECT_EQ(m_bar->text(), "ta");
}

TEST_F(SearchBarTest, TheAccessoryRidesTheKeyboardAndResigningDisablesCancel) {
    auto accessory = std::make_shared<View>(Rect(0, 0, 320, 50));
    m_bar->setInputAccessoryView(accessory);
    EXPECT_EQ(Keyboard::shared().accessoryView(), nullptr) << "not before the bar edits";
    m_bar->becomeFirstResponder();
    EXPECT_EQ(Keyboard::shared().accessoryView(), accessory);
    EXPECT_TRUE(m_bar->cancelButton()->isEnabled());
    // Drawn and touched in the window, right above the phone's 216 points of keys.
    EXPECT_EQ(accessory->window(), m_window.get());
    // The keys start at 568 - 216 = 352, so the accessory's 50 points start at 302.
    EXPECT_EQ(accessory->frame(), (Rect{ 0, 568 - 216 - 50, 320, 50 }));
    EXPECT_EQ(m_window->hitTest(accessory->centre(), nullptr), accessory.get());

    m_log->allowEnd = false;
    EXPECT_FALSE(m_bar->resignFirstResponder()) << "the delegate may keep the keyboard";
    m_log->allowEnd = true;
    EXPECT_TRUE(m_bar->resignFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(Keyboard::shared().accessoryView(), nullptr);
    EXPECT_EQ(accessory->superview(), nullptr) << "the accessory goes with the keyboard";
    EXPECT_FALSE(m_bar->cancelButton()->isEnabled());
    EXPECT_EQ(m_bar->subviews().front(), m_bar->cancelButton()) << "screens find the cancel button first";
}

TEST_F(SearchBarTest, WithoutACancelButtonTheFieldTakesTheWholeBar) {
    // SetUp laid the bar out with the button showing, so another layout has to follow before the
    // frames are read.
    m_bar->setShowsCancelButton(false);
    m_bar->layoutIfNeeded();
    EXPECT_TRUE(m_bar->cancelButton()->isHidden());
    EXPECT_EQ(m_bar->textField()->frame().width(), 320 - 16);
}

}  // namespace
}  // namespace platform

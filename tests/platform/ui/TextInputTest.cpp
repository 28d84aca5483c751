/*
 * Checks how text fields take and give up the keyboard, hand it on to one another and hide secret
 * text. The field's delegate and the keyboard's notifications write to one shared list, so a test
 * can compare the order between the two, such as the delegate's "begin" ahead of the keyboard's
 * show. SetUp registers the fixture as observer, and TearDown removes it before the base fixture
 * drops the window.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

class FieldLog : public TextFieldDelegate {
public:
    void textFieldDidBeginEditing(TextField&) override { events.push_back("begin"); }
    // Logs the text along with the end, so a test sees what the field held at that moment.
    void textFieldDidEndEditing(TextField& field) override { events.push_back("end " + field.text()); }
    bool textFieldShouldReturn(TextField&) override {
        events.push_back("return");
        return true;
    }
    std::vector<std::string> events;
};

class TextInputTest : public folivan::testing::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        for (const char* name : { KeyboardWillShowNotification, KeyboardWillHideNotification }) {
            NotificationCenter::defaultCenter().addObserver(
                this, name, nullptr, [this](const Notification& n) {
                    m_delegate->events.push_back(n.name + " " + stringFromRect(Keyboard::endFrame(n)));
                });
        }
        m_field = std::make_shared<TextField>(Rect(10, 100, 200, 30));
        m_field->setDelegate(m_delegate);
        m_window->addSubview(m_field);
    }
    void TearDown() override {
        // The observers captured this fixture and write to its log, so they go before anything
        // they use does.
        NotificationCenter::defaultCenter().removeObserver(this);
        ScreenFixture::TearDown();
    }
    std::shared_ptr<FieldLog> m_delegate{ std::make_shared<FieldLog>() };
    std::shared_ptr<TextField> m_field;
};

TEST_F(TextInputTest, ATapBringsTheKeyboardAndResigningTakesItAway) {
    m_finger->tap(*m_field);
    EXPECT_TRUE(m_field->isFirstResponder());
    EXPECT_EQ(Keyboard::shared().firstResponder(), m_field.get());
    Keyboard::shared().type("ab");
    Keyboard::shared().pressReturn();
    m_field->resignFirstResponder();
    // The hide notice comes before the field's end of editing. It carries the frame of the
    // keyboard as it stood, with its top at 568 - 216 = 352.
    EXPECT_EQ(m_delegate->events,
              (std::vector<std::string>{ "begin", "KeyboardWillShow {{0, 352}, {320, 216}}", "return",
                                         "KeyboardWillHide {{0, 352}, {320, 216}}", "end ab" }));
    EXPECT_FALSE(Keyboard::shared().isVisible());
    Keyboard::shared().type("lost");
    EXPECT_EQ(m_field->text(), "ab") << "no typing without a first responder";
}

// A screen that turns with the device, so the window turns.
class TurningWithTheDevice : public ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
};

TEST_F(TextInputTest, TurnedTheKeyboardTakesTheTurnedScreensHeightAndSaysSo) {
    struct Case {
        DeviceProfile::Idiom idiom;
        Size screen;
        const char* upright;
        const char* turned;
    };
    // The keyboard heights of the phone (216 upright, 162 turned) and the tablet (264, 352).
    for (const Case& c : { Case{ DeviceProfile::Idiom::Phone,
                                 { 320, 568 },
                                 "{{0, 352}, {320, 216}}",
                                 "{{0, 158}, {568, 162}}" },
                           Case{ DeviceProfile::Idiom::Tablet,
                                 { 768, 1024 },
                                 "{{0, 760}, {768, 264}}",
                                 "{{0, 416}, {1024, 352}}" } }) {
        SCOPED_TRACE(c.upright);
        DeviceProfile profile = DeviceProfile::current();
        // The second case makes a tablet of the phone that the base fixture set up; the base's
        // TearDown brings the saved profile back.
        profile.idiom = c.idiom;
        profile.screenSize = std::pair{ c.screen.width, c.screen.height };
        DeviceProfile::setCurrent(profile);
        // SetUp made the window for the phone, so it takes the size of each case's screen here.
        m_window->setFrame({ { 0, 0 }, c.screen });
        auto screen = std::make_shared<TurningWithTheDevice>();
        m_window->setRootViewController(screen);
        // The fixture's own pointer keeps the field alive as it moves from one screen's view to
        // the next.
        screen->view()->addSubview(m_field);
        m_delegate->events.clear();
        m_field->becomeFirstResponder();
        Application::shared().rotateTo(InterfaceOrientation::LandscapeRight, 0);
        // Turned, the phone's screen is 320 high and its keys start at 320 - 162 = 158. The
        // tablet's is 768 high, and its keys start at 768 - 352 = 416.
        EXPECT_EQ(stringFromRect(Keyboard::shared().frame()), c.turned);
        m_field->resignFirstResponder();
        // The keyboard is already gone, so turning back adds nothing to the log.
        Application::shared().rotateTo(InterfaceOrientation::Portrait, 0);
        // Turning with the keyboard up sends a second show notice with the new frame and no hide
        // between the two. The field is empty, so "end " closes with its space.
        EXPECT_EQ(m_delegate->events,
                  (std::vector<std::string>{ "begin", std::string("KeyboardWillShow ") + c.upright,
                                             std::string("KeyboardWillShow ") + c.turned,
                                             std::string("KeyboardWillHide ") + c.turned, "end " }));
        m_window->setRootViewController(nullptr);
    }
}

TEST_F(TextInputTest, FocusMovesFromFieldToField) {
    auto other = std::make_shared<TextField>(Rect(10, 200, 200, 30));
    m_window->addSubview(other);
    m_field->becomeFirstResponder();
    // Taking the focus is enough to end the other field's editing; the test never asks the first
    // one to resign.
    other->becomeFirstResponder();
    EXPECT_FALSE(m_field->isEditing());
    EXPECT_EQ(Keyboard::shared().firstResponder(), other.get());
    other->removeFromSuperview();
    EXPECT_FALSE(Keyboard::shared().isVisible()) << "a field taken off the window gives up the keyboard";
}

TEST_F(TextInputTest, SecureTextShowsOnlyBullets) {
    m_field->setSecureTextEntry(true);
    m_field->setText("s3cret");
    // One bullet stands for each of the six characters.
    EXPECT_EQ(m_field->shownText(), "\u2022\u2022\u2022\u2022\u2022\u2022");
    // The secret must not show in the tree's description either, nor be a text that a view can be
    // found by.
    EXPECT_EQ(m_window->describeTree().find("s3cret"), std::string::npos);
    EXPECT_EQ(m_window->findView("s3cret"), nullptr);
    m_field->setText("");
    m_field->setPlaceholder("Password");
    // The placeholder is no secret and stays readable while the field is empty.
    EXPECT_EQ(m_field->shownText(), "Password");
}

}  // namespace
}  // namespace platform

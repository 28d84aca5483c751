#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

class FieldLog : public TextFieldDelegate {
public:
    void textFieldDidBeginEditing(TextField&) override { events.push_back("begin"); }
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
    EXPECT_EQ(m_delegate->events,
              (std::vector<std::string>{ "begin", "KeyboardWillShow {{0, 352}, {320, 216}}", "return",
                                         "KeyboardWillHide {{0, 352}, {320, 216}}", "end ab" }));
    EXPECT_FALSE(Keyboard::shared().isVisible());
    Keyboard::shared().type("lost");
    EXPECT_EQ(m_field->text(), "ab") << "no typing without a first responder";
}

TEST_F(TextInputTest, FocusMovesFromFieldToField) {
    auto other = std::make_shared<TextField>(Rect(10, 200, 200, 30));
    m_window->addSubview(other);
    m_field->becomeFirstResponder();
    other->becomeFirstResponder();
    EXPECT_FALSE(m_field->isEditing());
    EXPECT_EQ(Keyboard::shared().firstResponder(), other.get());
    other->removeFromSuperview();
    EXPECT_FALSE(Keyboard::shared().isVisible()) << "a field taken off the window gives up the keyboard";
}

TEST_F(TextInputTest, SecureTextShowsOnlyBullets) {
    m_field->setSecureTextEntry(true);
    m_field->setText("s3cret");
    EXPECT_EQ(m_field->shownText(), "\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(m_window->describeTree().find("s3cret"), std::string::npos);
    EXPECT_EQ(m_window->findView("s3cret"), nullptr);
    m_field->setText("");
    m_field->setPlaceholder("Password");
    EXPECT_EQ(m_field->shownText(), "Password");
}

}  // namespace
}  // namespace platform

#pragma once
// A modal alert over the key window: a title, a message and buttons (the cancel button first, at index
// 0, when there is one). A tap on a button, or dismissal in code with a button index, tells the delegate
// and takes the alert away. A shown alert is kept alive by its window. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace platform {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int) {}
    // Before the alert leaves the screen; its text field still holds what was typed.
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, int) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int) {}
    // Asked when the alert shows and after each edit of its text field: whether the first button after
    // the cancel button can be tapped now (a prompt that needs an answer says no while its field is empty).
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

class TextField;

class AlertView : public View {
public:
    // SecureTextInput adds one text field that shows bullets and asks for the ASCII keyboard. An alert
    // without buttons (a progress notice) leaves only by dismissWithClickedButtonIndex.
    enum class Style { Default, SecureTextInput };

    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    int cancelButtonIndex() const { return m_cancelButtonIndex; }
    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int addButtonWithTitle(std::string title);
    Style alertViewStyle() const { return m_style; }
    void setAlertViewStyle(Style style);
    // The text field at index 0 of a text-input alert; nothing otherwise. It takes the keys as soon as
    // the alert shows.
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    void show();
    bool isVisible() const { return superview() != nullptr; }
    void dismissWithClickedButtonIndex(int index, bool animated);

    void layoutSubviews() override;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "AlertView"; }

private:
    Rect boxRect() const;
    void buttonTapped(int index);
    void updateFirstOtherButton();

    std::string m_title;
    std::string m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    int m_cancelButtonIndex{ -1 };
    Style m_style{ Style::Default };
    std::shared_ptr<TextField> m_textField;
    std::shared_ptr<Label> m_titleLabel{ std::make_shared<Label>() };
    std::shared_ptr<Label> m_messageLabel{ std::make_shared<Label>() };
    std::vector<std::shared_ptr<Button>> m_buttons;
};

}  // namespace platform

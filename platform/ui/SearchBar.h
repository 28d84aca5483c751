#pragma once
// A search entry bar: a text field with an optional cancel button beside it. Typing, the keyboard's
// search key and the cancel button go to the delegate. While the bar edits, its input accessory view
// rides on the keyboard stand-in. Resigning disables the cancel button, as the phone's bar does; a
// screen that wants it usable again enables it. Main thread only; the screen that shows it owns it.

#include <memory>
#include <string>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace platform {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarTextDidChange(SearchBar&, const std::string&) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
};

class SearchBar : public View, public TextFieldDelegate {
public:
    SearchBar();
    explicit SearchBar(const Rect& frame);

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style) { change(m_barStyle, style); }
    const std::string& text() const { return m_field->text(); }
    void setText(std::string text) { m_field->setText(std::move(text)); }
    bool showsCancelButton() const { return m_showsCancelButton; }
    void setShowsCancelButton(bool shows);
    const std::shared_ptr<Button>& cancelButton() const { return m_cancelButton; }
    const std::shared_ptr<TextField>& textField() const { return m_field; }
    const std::shared_ptr<View>& inputAccessoryView() const { return m_inputAccessoryView; }
    void setInputAccessoryView(std::shared_ptr<View> view);
    std::shared_ptr<SearchBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { m_delegate = std::move(delegate); }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return m_field->isEditing(); }

    // TextFieldDelegate of the inner field.
    void textFieldDidBeginEditing(TextField&) override;
    bool textFieldShouldEndEditing(TextField&) override;
    void textFieldDidEndEditing(TextField&) override;
    bool textFieldShouldReturn(TextField&) override;

    void layoutSubviews() override;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "SearchBar"; }
    bool isBar() const override { return true; }

private:
    void setUp();

    BarStyle m_barStyle{ BarStyle::Default };
    bool m_showsCancelButton{ false };
    bool m_delegateWired{ false };
    std::shared_ptr<TextField> m_field{ std::make_shared<TextField>() };
    std::shared_ptr<Button> m_cancelButton{ std::make_shared<Button>(Button::Type::Custom) };
    std::shared_ptr<View> m_inputAccessoryView;
    std::weak_ptr<SearchBarDelegate> m_delegate;
};

}  // namespace platform

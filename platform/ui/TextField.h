#pragma once
// A one-line text entry. A tap makes it the first responder, which brings up the keyboard stand-in;
// typing goes through the keyboard (Keyboard::type). A secure field shows only bullets, in pictures and
// dumps alike, and never reports its text as shown text. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"

namespace platform {

class TextField;

enum class KeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    EmailAddress = 7
};
enum class AutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };

// What a field asks of the screen that edits it; every answer defaults to yes.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control {
public:
    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;

    const std::string& text() const { return m_text; }
    void setText(std::string text) { change(m_text, std::move(text)); }
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder) { change(m_placeholder, std::move(placeholder)); }
    const Color& placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const Color& color) { change(m_placeholderColor, color); }
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { change(m_font, font); }
    // What the field shows shrinks to fit its width, down to the minimum size, before it is cut.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { change(m_adjustsFontSizeToFitWidth, adjusts); }
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size) { change(m_minimumFontSize, size); }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { change(m_textColor, color); }
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment) { change(m_textAlignment, alignment); }
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    AutocapitalizationType autocapitalizationType() const { return m_autocapitalizationType; }
    void setAutocapitalizationType(AutocapitalizationType type) { m_autocapitalizationType = type; }
    bool isSecureTextEntry() const { return m_secureTextEntry; }
    void setSecureTextEntry(bool secure) { change(m_secureTextEntry, secure); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    bool isEditing() const { return m_editing; }
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return m_editing; }

    // The keyboard's keys, while editing.
    void insertText(const std::string& text);
    void deleteBackward();
    void pressReturn();

    // What the field shows: its text (bullets when secure), or the placeholder while empty.
    std::string displayedText() const;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string shownText() const override { return displayedText(); }
    std::string typeName() const override { return "TextField"; }

protected:
    void endTracking(Point location, bool inside, const Event& event) override;

private:
    std::string m_text;
    std::string m_placeholder;
    // Lighter than typed text, yet readable on the white field.
    Color m_placeholderColor{ Color::white(0.45) };
    Font m_font{ Font::systemFont(17) };
    bool m_adjustsFontSizeToFitWidth{ false };
    double m_minimumFontSize{ 0 };
    Color m_textColor{ Color::black() };
    TextAlignment m_textAlignment{ TextAlignment::Left };
    KeyboardType m_keyboardType{ KeyboardType::Default };
    AutocapitalizationType m_autocapitalizationType{ AutocapitalizationType::None };
    bool m_secureTextEntry{ false };
    std::weak_ptr<TextFieldDelegate> m_delegate;
    bool m_editing{ false };
};

}  // namespace platform

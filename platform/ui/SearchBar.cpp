/*
 * Joins an inner text field and a cancel button into one bar and turns their events into calls on
 * the bar's delegate. The constructors wire the controls' actions, while the field's own delegate
 * is set on the first becomeFirstResponder. From then on the field's editing callbacks put the
 * accessory view on the shared keyboard and take it off again, and switch the cancel button on and
 * off. Focus is held by the field, so the responder calls pass on to it.
 */
#include "platform/ui/SearchBar.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/DrawingContext.h"
#include "platform/ui/Keyboard.h"

namespace platform {
namespace {

constexpr double cancelWidth = 70;

}  // namespace

SearchBar::SearchBar() { setUp(); }

SearchBar::SearchBar(const Rect& frame) {
    setFrame(frame);
    setUp();
}

void SearchBar::setUp() {
    m_field->setBackgroundColor(Color::white());
    m_field->layer().setCornerRadius(14);
    m_field->setPlaceholder(localized("Search"));
    m_field->addTarget(
        this,
        [this](Control&, const Event*) {
            if (auto d = delegate()) d->searchBarTextDidChange(*this, m_field->text());
        },
        EditingChanged);
    m_cancelButton->setTitle(localized("Cancel"), Normal);
    m_cancelButton->setHidden(true);
    m_cancelButton->addTarget(
        this,
        [this](Control&, const Event*) {
            // Holds the bar through the call, since the delegate may drop the last other reference
            // to it while it handles the click.
            auto keep = shared_from_this();
            if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
        },
        TouchUpInside);
    // The cancel button comes first among the subviews: screens find it there to enable it again.
    addSubview(m_cancelButton);
    addSubview(m_field);
}

void SearchBar::setShowsCancelButton(bool shows) {
    m_showsCancelButton = shows;
    m_cancelButton->setHidden(!shows);
    // The field's width depends on whether the button shows.
    setNeedsLayout();
}

void SearchBar::setInputAccessoryView(std::shared_ptr<View> view) {
    m_inputAccessoryView = std::move(view);
    // During editing the new view goes on the keyboard at once; otherwise it waits here until
    // textFieldDidBeginEditing hands it over.
    if (isFirstResponder()) Keyboard::shared().setAccessoryView(m_inputAccessoryView);
}

bool SearchBar::becomeFirstResponder() {
    // The field learns its delegate late: shared_from_this is not available in the constructor.
    if (!m_delegateWired) {
        m_field->setDelegate(std::static_pointer_cast<SearchBar>(shared_from_this()));
        m_delegateWired = true;
    }
    return m_field->becomeFirstResponder();
}

bool SearchBar::resignFirstResponder() { return m_field->resignFirstResponder(); }

void SearchBar::textFieldDidBeginEditing(TextField&) {
    m_cancelButton->setEnabled(true);
    Keyboard::shared().setAccessoryView(m_inputAccessoryView);
}

bool SearchBar::textFieldShouldEndEditing(TextField&) {
    auto d = delegate();
    return !d || d->searchBarShouldEndEditing(*this);
}

void SearchBar::textFieldDidEndEditing(TextField&) {
    // Clears only this bar's own view, so that one set by another field in the meantime stays on
    // the keyboard.
    if (Keyboard::shared().accessoryView() == m_inputAccessoryView)
        Keyboard::shared().setAccessoryView(nullptr);
    m_cancelButton->setEnabled(false);
}

bool SearchBar::textFieldShouldReturn(TextField&) {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarSearchButtonClicked(*this);
    return true;
}

void SearchBar::layoutSubviews() {
    Rect b = bounds();
    double right = m_showsCancelButton ? cancelWidth + 6 : 0;
    // In a bar 320 wide with the button shown, the field gets 320 - 16 - 76 = 228 and ends at 236,
    // 8 points before the button at 244.
    m_field->setFrame({ 8, 7, b.width() - 16 - right, b.height() - 14 });
    m_cancelButton->setFrame({ b.width() - cancelWidth - 6, 7, cancelWidth, b.height() - 14 });
}

void SearchBar::draw(DrawingContext& context, const Rect&) {
    Color bar = m_barStyle == BarStyle::Default ? Color{ 0.69, 0.74, 0.8, 1 } : Color::black();
    context.fillRect(bounds(), bar);
}

}  // namespace platform

/*
 * Turns an item's title, image or custom view into the view a bar shows, and keeps a shown button
 * in step with later changes. makeView builds the button and leaves a weak reference to it, which
 * the setters for title, style and enabled state follow and viewIn checks before reusing it. A tap
 * goes from the button's TouchUpInside target to tap(), which sends the action. Items must be
 * owned by a shared_ptr, since both the button's handler and tap() obtain references from the item
 * itself.
 */
#include "platform/ui/BarButtonItem.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"

namespace platform {
namespace {

std::string systemTitle(BarButtonItem::SystemItem item) {
    using Item = BarButtonItem::SystemItem;
    switch (item) {
        case Item::Done:
            return localized("Done");
        case Item::Cancel:
            return localized("Cancel");
        case Item::Edit:
            return localized("Edit");
        case Item::Save:
            return localized("Save");
        case Item::Add:
            return "+";
        case Item::Action:
            return localized("Action");
        case Item::Camera:
            return localized("Camera");
        case Item::Trash:
            return localized("Trash");
        case Item::Refresh:
            return localized("Refresh");
        case Item::Search:
            return localized("Search");
        // None and the two spaces have no title.
        default:
            return {};
    }
}

// The outline of a bordered or Done button; a plain one has none.
void outline(Button& button, BarButtonItem::Style style) {
    const bool plain = style == BarButtonItem::Style::Plain;
    button.layer().setBorderWidth(plain ? 0 : 1);
    button.layer().setBorderColor(Color::white(0.2, 0.8));
    button.layer().setCornerRadius(plain ? 0 : 5);
    button.setBackgroundColor(plain                                 ? Color::clear()
                              : style == BarButtonItem::Style::Done ? Color{ 0.2, 0.4, 0.8, 1 }
                                                                    : Color::white(1, 0.12));
}

}  // namespace

Color barColor(BarStyle style, bool translucent) {
    // Either the flag or the style is enough: Default with translucent set is blue-grey at 0.6,
    // and BlackTranslucent stays at 0.6 without the flag.
    double alpha = translucent || style == BarStyle::BlackTranslucent ? 0.6 : 1.0;
    return style == BarStyle::Default ? Color{ 0.27, 0.35, 0.47, alpha } : Color::white(0.05, alpha);
}

BarButtonItem::BarButtonItem(std::string title, Style style, Action action)
    : m_title(std::move(title)), m_style(style), m_action(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<const Image> image, Style style, Action action)
    : m_image(std::move(image)), m_style(style), m_action(std::move(action)) {}

BarButtonItem::BarButtonItem(SystemItem item, Action action)
    : m_title(systemTitle(item)),
      m_style(item == SystemItem::Done ? Style::Done : Style::Bordered),
      m_systemItem(item),
      m_action(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : m_customView(std::move(customView)) {}

void BarButtonItem::setTitle(std::string title) {
    m_title = std::move(title);
    // The cast gives null when no button is shown. Then just the stored title changes, and
    // makeView uses it for the next button.
    if (auto* button = dynamic_cast<Button*>(shownView().get())) {
        button->setTitle(m_title, Normal);
        button->setAccessibilityLabel(m_title);
    }
}

void BarButtonItem::setStyle(Style style) {
    m_style = style;
    if (auto* button = dynamic_cast<Button*>(shownView().get())) outline(*button, style);
}

void BarButtonItem::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (auto* button = dynamic_cast<Button*>(shownView().get())) button->setEnabled(enabled);
}

// The first rule that fits wins, and a width of 0 counts as unset. A fixed space with width 20
// therefore takes 20, one without a width takes 0, and an item with both image and title is
// measured by its image.
double BarButtonItem::preferredWidth() const {
    if (m_width > 0) return m_width;
    if (m_customView) return m_customView->bounds().width();
    if (isSpace()) return 0;
    if (m_image) return m_image->size().width + 16;
    // A plain button draws no bezel: its margins need only keep it clear of its neighbours.
    const double margins = m_style == Style::Plain ? 12 : 20;
    // The huge box keeps the title from being cut while it is measured: a title 40 wide asks for
    // 60 when bordered and 52 when plain.
    return Font::boldSystemFont(13).sizeOfText(m_title, { 1e6, 1e6 }, LineBreakMode::Clip, 1).width + margins;
}

void BarButtonItem::tap() {
    if (!m_enabled || !m_action) return;
    // The action may make the last other owner let go of this item, for instance by giving a bar
    // new items. This reference keeps it alive until the action returns.
    auto keep = shared_from_this();
    m_action(*this);
}

std::shared_ptr<View> BarButtonItem::makeView(BarStyle) {
    // A custom view is handed back without being noted in m_shownView, so the setters leave it
    // alone and viewIn arrives here again and gets the same view.
    if (m_customView) return m_customView;
    auto button = std::make_shared<Button>(Button::Type::Custom);
    button->setTitle(m_title, Normal);
    button->setImage(m_image, Normal);
    // White reads on every bar style and on the blue of a Done button.
    button->setTitleColor(Color::white(), Normal);
    // A disabled item is seen to be so: its title is dimmed until it takes taps again.
    button->setTitleColor(Color::white(1, 0.35), Disabled);
    // A pressed one is seen to be taken: its title dims a little while the finger rests on it.
    button->setTitleColor(Color::white(1, 0.6), Highlighted);
    button->titleLabel().setFont(Font::boldSystemFont(13));
    button->setEnabled(m_enabled);
    button->setAccessibilityLabel(m_accessibilityLabel.empty() ? m_title : m_accessibilityLabel);
    outline(*button, m_style);
    // A weak reference, so the button does not keep its item alive; a tap after the item is gone
    // does nothing.
    std::weak_ptr<BarButtonItem> weak = weak_from_this();
    button->addTarget(
        this,
        [weak](Control&, const Event*) {
            if (auto item = weak.lock()) item->tap();
        },
        TouchUpInside);
    m_shownView = button;
    return button;
}

std::shared_ptr<View> BarButtonItem::viewIn(const View& bar, BarStyle barStyle, bool restyled) {
    auto shown = shownView();
    // The superview test keeps an item that moves to another bar from taking its button along: the
    // new bar gets a new one, which the setters follow from then on.
    return shown && shown->superview() == &bar && !restyled ? shown : makeView(barStyle);
}

void BarButtonItem::replaceViews(View& bar, const std::vector<std::shared_ptr<View>>& before,
                                 const std::vector<std::shared_ptr<View>>& after) {
    // With A and B before and B and C after, A is removed, B is not touched and C is added. The
    // superview test spares a view that has meanwhile moved to another parent.
    for (const auto& view : before)
        if (view && view->superview() == &bar && std::find(after.begin(), after.end(), view) == after.end())
            view->removeFromSuperview();
    for (const auto& view : after)
        if (view && view->superview() != &bar) bar.addSubview(view);
}

}  // namespace platform

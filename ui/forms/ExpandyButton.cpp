/*
 * Runs a button with two states, folded onto one image or unfolded into a row. setImages builds
 * the image views and computes the unfolded frame from the folded one. From then on chooseLabel,
 * the button's own tap action, either unfolds the row or hands the tapped index to
 * setSelectedItem, which folds it again. Both directions move the image views and then resize the
 * button through resizeFromLeft, inside one animation when a tap starts them. setImages lays the
 * views out in a row without resizing the button, so setSelectedItem has to follow it to gather
 * them onto one image.
 */
#include "ui/forms/ExpandyButton.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

namespace folivan {

using namespace platform;

ExpandyButton::ExpandyButton(const Rect& frame) : Button(Type::Custom) {
    setFrame(frame);
    setTitleColor(Color::black(), Normal);
    setBackgroundColor(Color::clear());
    applyLook();
    // Until setImages computes a wider frame, both are equal, so unfolding a button without images
    // leaves its size alone.
    m_frameShrunk = m_frameExpanded = frame;
    addTarget(
        this, [this](Control&, const Event* event) { chooseLabel(event); }, TouchUpInside);
    setBackgroundColor(Color::clear());
}

void ExpandyButton::applyLook() {
    layer().setBorderWidth(1.0);
    layer().setBorderColor(Color::white(0.0, 1.0));
    layer().setCornerRadius(frame().height() / 2);
    layer().setBackgroundColor(Color::white(1.0, 0.5));
}

void ExpandyButton::setImages(const std::vector<std::shared_ptr<const Image>>& images) {
    m_spacing = margin;
    // For a folded height of 40, a is 30 and each slot is 42 wide and 30 high. Three images then
    // start at 12, 54 and 96, and the unfolded width is 3 * 42 + 24 = 150.
    double a = 0.75 * m_frameShrunk.height();
    m_imageSize = { a + margin, a };
    for (auto& view : m_imageViews) view->removeFromSuperview();
    m_imageViews.clear();
    for (size_t i = 0; i < images.size(); ++i) {
        auto view = std::make_shared<ImageView>(
            Rect(margin + i * m_imageSize.width, 0, m_imageSize.width, m_imageSize.height));
        view->setCentre({ view->centre().x, m_frameShrunk.height() / 2 });
        view->setImage(images[i]);
        view->setContentMode(ContentMode::ScaleAspectFit);
        view->setBackgroundColor(Color::clear());
        addSubview(view);
        m_imageViews.push_back(view);
    }
    m_frameExpanded = { m_frameShrunk.x(), m_frameShrunk.y(), images.size() * m_imageSize.width + 2 * margin,
                        m_frameShrunk.height() };
    // The images take the place of the title, so its colour is cleared in each of these states.
    for (unsigned state : { Normal, Highlighted, Disabled, Selected }) setTitleColor(Color::clear(), state);
    applyLook();
}

void ExpandyButton::setSelectedItem(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_imageViews.size()) return;
    // Kept by value because the fold block needs the state from before m_expanded is reset below.
    bool wasExpanded = m_expanded;
    auto fold = [this, index, wasExpanded] {
        for (size_t k = 0; k < m_imageViews.size(); ++k) {
            auto& view = m_imageViews[k];
            int position = static_cast<int>(k);
            // Images before the chosen one shrink to no width at the left edge, those after it at
            // the right edge, so the row closes towards the chosen image from both sides.
            if (position < index)
                view->setFrame({ 0, 0, 0, m_imageSize.height });
            else if (position > index)
                view->setFrame({ m_frameShrunk.width(), 0, 0, m_imageSize.height });
            else {
                view->setFrame({ 0, 0, m_imageSize.width, m_imageSize.height });
                view->setCentre({ m_frameShrunk.width() * 0.5, m_frameShrunk.height() * 0.5 });
            }
        }
        if (wasExpanded) resizeFromLeft(m_frameShrunk.size);
    };
    if (wasExpanded) {
        Animation::animate(Animation::defaultDuration, fold);
        m_expanded = false;
    } else {
        fold();
    }
    // Choosing the current index again still folds the button but sends nothing. Otherwise the
    // index and the folded state are both stored before the event goes out, so a handler reads the
    // new values.
    if (index == m_selectedItem) return;
    m_selectedItem = index;
    sendActionsForControlEvents(ValueChanged);
}

void ExpandyButton::layOutUnfolded() {
    for (size_t i = 0; i < m_imageViews.size(); ++i) {
        auto& view = m_imageViews[i];
        view->setFrame({ margin + i * m_imageSize.width, 0, m_imageSize.width, m_imageSize.height });
        view->setCentre({ view->centre().x, m_frameShrunk.height() * 0.5 });
    }
    resizeFromLeft(m_frameExpanded.size);
}

// Its own left edge stays where it stands, also on a turned screen, where its frame is the turned box.
void ExpandyButton::resizeFromLeft(const Size& size) {
    const Rect b = bounds();
    // The centre moves by half the growth along the button's own x axis, which a and b of the
    // transform give in the parent's coordinates. Growing from 60 to 150 moves it 45 to the right
    // when unturned, or 45 down after a quarter turn (a = 0, b = 1).
    const double grow = (size.width - b.width()) / 2;
    const AffineTransform& turn = transform();
    setCentre({ centre().x + turn.a * grow, centre().y + turn.b * grow });
    setBounds({ b.origin, size });
}

void ExpandyButton::chooseLabel(const Event* event) {
    // Keeps the button alive to the end of the call, even if a handler drops the last other
    // reference to it.
    auto keep = shared_from_this();
    if (!m_expanded) {
        m_expanded = true;
        Animation::animate(Animation::defaultDuration, [this] { layOutUnfolded(); });
        sendActionsForControlEvents(EditingChanged, event);
        return;
    }
    std::vector<Touch*> touches = event ? event->allTouches() : std::vector<Touch*>{};
    for (size_t i = 0; i < m_imageViews.size() && !touches.empty(); ++i) {
        const auto& view = m_imageViews[i];
        // The touch is converted to the image view's own coordinates, so the test also holds on a
        // turned button. A tap that hits no image leaves the row unfolded.
        if (!view->bounds().contains(touches.front()->locationInView(view.get()))) continue;
        setSelectedItem(static_cast<int>(i));
        sendActionsForControlEvents(EditingChanged, event);
        return;
    }
    sendActionsForControlEvents(EditingChanged, event);
}

}  // namespace folivan

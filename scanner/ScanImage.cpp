/*
 * Holds a scanned page as JPEG bytes and shows it in a zoomable scroll view. The scroll view is
 * built once when the view loads, but the image view exists only from viewDidAppear to
 * viewDidDisappear, so pages off screen do not keep a picture in it. calculateZoomSizeAnimated
 * fills the image view and fits it to the screen, and does nothing while there is none.
 * fitToNavigation sets the frames that this fit is measured against, so it has to run first.
 */
#include "scanner/ScanImage.h"

#include <algorithm>

#include "core/Log.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Touch.h"

namespace folivan {

using platform::Rect;
using platform::Size;

ScanImage::ScanImage(const std::shared_ptr<platform::Image>& image, platform::Value metadata)
    : m_metadata(std::move(metadata)) {
    setImage(image);
}

// Only the encoded bytes are kept, so setting a decoded picture again compresses it once more. A
// null picture or a failed encoding leaves the data empty, for which decode() answers null.
void ScanImage::setImage(const std::shared_ptr<platform::Image>& image) {
    m_data.clear();
    if (image) {
        if (auto jpeg = platform::JpegCodec::encode(*image, jpegQuality))
            m_data.assign(jpeg->begin(), jpeg->end());
    }
    // clear() and assign() keep the old capacity; this asks for the surplus of a larger former
    // page to be released.
    m_data.shrink_to_fit();
    KES_LOG("scan image set: %.2f: %d kB", jpegQuality, static_cast<int>(m_data.size() / 1024));
}

std::shared_ptr<platform::Image> ScanImage::decode(const std::vector<std::uint8_t>& data) {
    if (data.empty()) return nullptr;
    return platform::JpegCodec::decode(data.data(), data.size());
}

void ScanImage::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
    m_scroll = std::make_shared<platform::ScrollView>(view()->bounds());
    m_scroll->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleHeight);
    m_scroll->setBackgroundColor(platform::Color::darkGray());
    if (auto screen = platform::Screen::main()) m_scroll->setContentScaleFactor(screen->scale());
    // shared_from_this() needs a shared owner, which does not exist yet in the constructor; this
    // is one reason for the setup to happen here.
    m_scroll->setScrollDelegate(std::static_pointer_cast<ScanImage>(shared_from_this()));
    view()->addSubview(m_scroll);
    view()->setBackgroundColor(platform::Color::darkGray());
    // The page holds the recognizer and the recognizer holds this callback, so a strong pointer in
    // it would keep the page alive for good.
    std::weak_ptr<ScanImage> weak = std::static_pointer_cast<ScanImage>(shared_from_this());
    m_tapper = std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer& tap) {
        auto page = weak.lock();
        if (page && tap.state() == platform::GestureRecognizer::State::Ended) page->pageTapped();
    });
    m_tapper->setDelegate(weak);
    view()->addGestureRecognizer(m_tapper);
}

void ScanImage::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    KES_LOG("page: %d will appear", m_index);
    calculateZoomSizeAnimated(true);
}

void ScanImage::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Removes an image view left by an appearance that had no matching disappearance, so that two
    // never lie on top of each other.
    cleanup();
    m_imageView = std::make_shared<platform::ImageView>();
    m_scroll->addSubview(m_imageView);
    KES_LOG("page: %d did appear", m_index);
    // Only the first appearance fits the frames; after that a rotation does it.
    if (!m_hack) {
        m_hack = true;
        fitToNavigation();
    }
    calculateZoomSizeAnimated(true);
}

void ScanImage::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    KES_LOG("page: %d did disappear", m_index);
    cleanup();
}

void ScanImage::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    fitToNavigation();
    calculateZoomSizeAnimated(true);
}

void ScanImage::fitToNavigation() {
    if (!isViewLoaded()) return;
    // The area the navigation gives its content (the viewer's), not its whole view: the bar is opaque,
    // and a page fitted to the whole screen would sit low with its foot under the edge.
    Rect bounds;
    if (auto* viewer = parentViewController(); viewer && viewer->isViewLoaded())
        bounds = viewer->view()->bounds();
    else if (auto navigation = navigationController())
        bounds = navigation->view()->bounds();
    else
        return;
    view()->setFrame(bounds);
    // The scroll view lies inside the page's view, so it takes the size of the area but starts at
    // 0, 0.
    m_scroll->setFrame(Rect(0, 0, bounds.width(), bounds.height()));
}

// Can be called repeatedly, with or without an image view.
void ScanImage::cleanup() {
    if (m_imageView) m_imageView->removeFromSuperview();
    m_imageView.reset();
}

void ScanImage::pageTapped() {
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(!navigation->isNavigationBarHidden(), true);
    // No zoom has happened, but the delegate method is called directly because it also centres the
    // picture again.
    if (m_scroll) scrollViewDidZoom(*m_scroll);
}

bool ScanImage::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                                    const platform::Touch& touch) {
    if (&recognizer != m_tapper.get() || !isViewLoaded()) return true;
    const double width = view()->bounds().width();
    const double x = touch.locationInView(view().get()).x;
    // The page's own tap counts only in the middle two thirds. At a width of 300 the distance from
    // 150 must be below 100, so x between 50 and 250 is taken and the outer 50 on each side are
    // not. Other recognizers are unaffected.
    return std::abs(x - width / 2) < width / 3;
}

std::shared_ptr<platform::View> ScanImage::viewForZoomingInScrollView(platform::ScrollView&) {
    return m_imageView;
}

// Centres a picture smaller than the scroll view, each axis by itself. With bounds 400 wide and
// content 300, x is 50 and the centre is 150 + 50 = 200, the middle of the bounds. Content wider
// than the bounds gets no offset, so its edge stays at the origin and can be scrolled to.
void ScanImage::scrollViewDidZoom(platform::ScrollView& scroll) {
    if (!m_imageView) return;
    const Size bounds = scroll.bounds().size;
    const Size content = scroll.contentSize();
    const double x = content.width < bounds.width ? (bounds.width - content.width) * 0.5 : 0;
    const double y = content.height < bounds.height ? (bounds.height - content.height) * 0.5 : 0;
    m_imageView->setCentre({ content.width * 0.5 + x, content.height * 0.5 + y });
}

void ScanImage::calculateZoomSizeAnimated(bool animated) {
    if (!m_imageView || !m_scroll) return;
    auto picture = image();
    if (!picture) return;
    const double zoom = m_scroll->zoomScale();
    // The limits are widened just enough to admit a zoom of 1, which the next steps need.
    m_scroll->setMinimumZoomScale(std::min(m_scroll->minimumZoomScale(), 1.0));
    m_scroll->setMaximumZoomScale(std::max(m_scroll->maximumZoomScale(), 1.0));
    // The bounds, centre and content size below are in picture units, so they are set at zoom 1;
    // the earlier zoom is kept and put back afterwards.
    m_scroll->setZoomScale(1.0);
    m_imageView->setContentMode(platform::ContentMode::Center);
    m_imageView->setImage(picture);
    m_scroll->setFrame(Rect(0, 0, view()->bounds().width(), view()->bounds().height()));
    const Size size = picture->size();
    // The zoom view is as large as the picture, so that the fitting zoom shows all of it.
    m_imageView->setBounds(Rect(0, 0, size.width, size.height));
    m_imageView->setCentre({ size.width * 0.5, size.height * 0.5 });
    m_scroll->setContentSize(size);
    const Size shown = m_scroll->bounds().size;
    // The smaller ratio wins, so that both sides fit: a picture of 1600 by 1200 in 400 by 600
    // gives 0.25 and 0.5, hence 0.25.
    const double fit = std::min(shown.width / size.width, shown.height / size.height);
    // Back to the zoom from before, so the animation starts from what the user saw and not from
    // full size.
    m_scroll->setZoomScale(zoom);
    // The animation gets its own reference to the scroll view and none to the page, so it does not
    // depend on the page's lifetime.
    auto scroll = m_scroll;
    platform::Animation::animate(animated ? zoomSeconds : 0, [scroll, fit] {
        scroll->setMinimumZoomScale(fit);
        // A page smaller than the screen may not get a minimum above its maximum.
        scroll->setMaximumZoomScale(std::max(1.0, fit));
        // Set last, when both limits admit it. A picture of 200 by 300 in 400 by 600 has a fit of
        // 2, which a maximum of 1 would not allow.
        scroll->setZoomScale(fit);
    });
}

}  // namespace folivan

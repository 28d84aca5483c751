/*
 * Draws one tile: a fanned stack of page pictures with a title strip, page count, service icons,
 * cloud badge and, in edit mode, a delete button and a drag recogniser. The setters for pictures,
 * title, badges, search state and edit mode keep their value in a member and touch the views only
 * while m_shown is set. enterWindow builds the views if need be and replays those values;
 * leaveWindow gives up the picture views but not the values. Pictures come either as files or as
 * light sources, turned into files once the tile is shown. m_mutex guards the lists, strings and
 * delegate, and is released before the show functions run, because several of them lock it again.
 */
#include "library/ThumbnailButton.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "core/Log.h"
#include "library/MainQueueHop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "storage/Page.h"

namespace folivan {

namespace {

using platform::AffineTransform;
using platform::Rect;
using platform::View;

constexpr const char* editShakeKey = "EditShake";

// Falls back to one pixel per point when there is no main screen.
double screenScale() { return platform::Screen::main() ? platform::Screen::main()->scale() : 1.0; }

// Keeps the order of the sources, which later decides the order of the stack. Both callers hold
// m_mutex while this runs, so nothing called from here may ask the tile for its lists, title or
// delegate.
std::vector<std::shared_ptr<CloudImageFile>> filesOf(
    const std::vector<ThumbnailButton::PictureSource>& sources) {
    std::vector<std::shared_ptr<CloudImageFile>> files;
    for (const auto& source : sources)
        files.push_back(Page::thumbnailCloudImageFor(source.pageUUID, source.orientation, source.cloud));
    return files;
}

// Takes the first pages that have a store, up to most. A page without a store is skipped and does
// not use up a place: with most 3 and five pages, the second without a store, the result is pages
// 1, 3 and 4.
std::vector<ThumbnailButton::PictureSource> sourcesOf(const std::vector<std::shared_ptr<Page>>& pages,
                                                      size_t most) {
    std::vector<ThumbnailButton::PictureSource> sources;
    sources.reserve(std::min(pages.size(), most));
    for (const auto& page : pages) {
        if (sources.size() == most) break;
        if (page->store())
            sources.push_back({ page->pageUUID(), page->selectedOrientation(), page->store()->isCloud() });
    }
    return sources;
}

// Whether the sources are those of the pages, their names read in place.
bool sameSources(const std::vector<ThumbnailButton::PictureSource>& sources,
                 const std::vector<std::shared_ptr<Page>>& pages, size_t most) {
    // Must follow the same limit and the same skipping as sourcesOf, or an unchanged tile would be
    // taken for a changed one, or the reverse.
    size_t matched = 0;
    for (const auto& page : pages) {
        if (matched == most) break;
        if (!page->store()) continue;
        // The pages go on after the sources have run out, so there is a new picture to show.
        if (matched == sources.size()) return false;
        const auto& source = sources[matched++];
        const std::string* uuid = page->value("pageUUID").string();
        // A page whose pageUUID is not a string compares as an empty name. The string_view avoids
        // copying the name for each page.
        if (source.pageUUID != (uuid ? std::string_view(*uuid) : std::string_view()) ||
            source.orientation != page->selectedOrientation() || source.cloud != page->store()->isCloud())
            return false;
    }
    // Fewer usable pages than sources also counts as a change, for example after a page was
    // removed from the end.
    return matched == sources.size();
}

}  // namespace

// The fan of the stack: pictures alternate a little either way, so the edges of the pictures under the
// top one show.
double ThumbnailButton::stackRotation(size_t index) {
    // Index 0 stays at zero, so the top picture lies straight. Index 1 gives 0.03π, halved to
    // 0.015π or 2.7 degrees. Index 2 gives -0.06π, wrapped to 1.94π and halved to 0.97π or 174.6
    // degrees, which has the same outline as a rectangle turned by -5.4 degrees.
    float angle = static_cast<float>(0.03 * M_PI * static_cast<double>(index));
    if (index % 2 == 0) angle = -angle;
    const float turn = static_cast<float>(2 * M_PI);
    while (angle < 0) angle += turn;
    while (angle > turn) angle -= turn;
    return angle / 2;
}

namespace {

// The page-count circle: a dark disc with a light ring, 58 points square.
std::shared_ptr<const platform::Image> circleImage() {
    // The bitmap is sized in pixels while the drawing below is in points: at scale 2 it is 116
    // pixels wide, and passing the scale to the image makes it measure 58 points again.
    double scale = screenScale();
    int side = static_cast<int>(std::lround(58 * scale));
    auto drawn = platform::BitmapContext::render(side, side, [scale](platform::BitmapContext& context) {
        context.concatenate(AffineTransform::scale(scale, scale));
        Rect circle{ 4, 4, 50, 50 };
        context.fillEllipse(circle, { 0, 0, 0, 0.5 });
        // The line is 4 wide and centred on the circle's edge, so it reaches from 2 to 56 and
        // still fits in the 58-point square.
        context.strokeEllipse(circle, { 1, 1, 1, 0.3 }, 4);
    });
    // Null when the bitmap could not be rendered.
    return drawn ? std::make_shared<platform::Image>(drawn->bitmap(), scale) : nullptr;
}

}  // namespace

// The views are built here rather than in a constructor, because doInitBody calls self(), which
// works only once a shared_ptr owns the button.
std::shared_ptr<ThumbnailButton> ThumbnailButton::buttonWithTag(const std::string& tag) {
    auto button = std::make_shared<ThumbnailButton>();
    button->setTag(tag);
    hopSync([&button] { button->doInitBody(); });
    return button;
}

std::shared_ptr<ThumbnailButton> ThumbnailButton::recordWithTag(const std::string& tag) {
    auto button = std::make_shared<ThumbnailButton>();
    button->setTag(tag);
    // While this is off the setters just store their values, so a record costs no views until
    // enterWindow is called.
    button->m_shown = false;
    // In no tree yet, so no other thread can see the change.
    button->setHidden(true);
    return button;
}

// No shared_ptr owns the tile any more, so nothing reached from deallocBody may call self(). The
// hop has to be the waiting one, as its closure holds a bare this.
ThumbnailButton::~ThumbnailButton() {
    // A record that never showed has no views to take down.
    if (m_viewsMade) hopSync([this] { deallocBody(); });
    std::lock_guard guard(m_mutex);
    m_delegate.reset();
}

std::shared_ptr<ThumbnailButton> ThumbnailButton::self() {
    return std::static_pointer_cast<ThumbnailButton>(shared_from_this());
}

// Builds the fixed views once. Later code tests m_viewsMade before it uses them, and the page
// count, service icons, cloud badge and static image are added only when needed.
void ThumbnailButton::doInitBody() {
    double scale = screenScale();
    setBackgroundColor(platform::Color::clear());
    setContentScaleFactor(scale);
    layer().setContentsScale(scale);
    // The handlers below are kept by the tile or its own subviews, so a strong pointer in them
    // would keep the tile alive for ever.
    std::weak_ptr<ThumbnailButton> weak = self();
    addTarget(
        this,
        [weak](Control&, const platform::Event*) {
            // The lock keeps the tile alive through the delegate call, even if the delegate drops
            // it. A tile with an empty tag reports no taps.
            auto button = weak.lock();
            if (!button || button->tag().empty()) return;
            if (auto delegate = button->delegate()) delegate->thumbnailButtonClicked(*button);
        },
        platform::TouchUpInside);

    m_imageParent = std::make_shared<View>(bounds());
    // The pictures take no touches, so a tap on them counts as a tap on the tile. Clipping is off
    // because turned pictures stick out past the bounds.
    m_imageParent->setUserInteractionEnabled(false);
    m_imageParent->setClipsToBounds(false);
    m_imageParent->setContentScaleFactor(scale);
    m_imageParent->layer().setContentsScale(scale);
    m_imageParent->layer().setRasterizationScale(scale);

    m_deleteButton = platform::Button::make(platform::Button::Type::Custom);
    m_deleteButton->setImage(platform::BundleImage::named("deleteButton.png"), platform::Normal);
    // The badge shows only a picture: its label names it for a screen reader.
    m_deleteButton->setAccessibilityLabel(platform::localized("Delete"));
    m_deleteButton->setHidden(true);
    m_deleteButton->addTarget(
        this,
        [weak](Control&, const platform::Event*) {
            auto button = weak.lock();
            if (!button || button->tag().empty()) return;
            if (auto delegate = button->delegate()) delegate->thumbnailDeleteClicked(*button);
        },
        platform::TouchUpInside);

    m_progressBar = std::make_shared<platform::ProgressView>(platform::ProgressView::Style::Bar);
    m_progressBar->setHidden(true);

    // Made here but attached only by showEditAnim, so a tile outside edit mode does not react to
    // dragging.
    m_recognizer =
        std::make_shared<platform::PanGestureRecognizer>([weak](platform::GestureRecognizer& recognizer) {
            if (auto button = weak.lock()) button->dragged(recognizer);
        });
    m_recognizer->setDelaysTouchesBegan(true);

    m_spinner =
        std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::White);
    m_spinner->setHidesWhenStopped(true);
    m_spinner->setFrame(bounds());
    m_spinner->startAnimating();
    m_spinner->setHidden(false);

    m_titleLabel = std::make_shared<ThumbnailLabel>();
    m_titleLabel->setTextAlignment(platform::TextAlignment::Center);
    m_titleLabel->setTextColor(platform::Color::white());
    m_titleLabel->setBackgroundColor(platform::Color::clear());
    platform::Layer& strip = m_titleLabel->layer();
    strip.setBackgroundColor({ 0.4, 0.4, 0.4, 0.25 });
    strip.setBorderColor(platform::Color::gray());
    strip.setBorderWidth(1.0);
    strip.setMasksToBounds(false);
    strip.setShadowColor(platform::Color::black());
    strip.setShadowOffset({ 0, 0 });
    strip.setShadowRadius(25.0);
    strip.setCornerRadius(8.0);
    strip.setShouldRasterize(true);
    m_titleLabel->setHidden(true);

    // The order is the stacking order: pictures at the bottom, then the delete button, progress
    // bar, spinner and title.
    for (const auto& view : std::vector<std::shared_ptr<View>>{ m_imageParent, m_deleteButton, m_progressBar,
                                                                m_spinner, m_titleLabel })
        addSubview(view);
    m_scale = 1.0f;
    m_viewsMade = true;
}

// Lets a const getter hand out views of a record that was never shown, by building them on first
// use. Unlike buttonWithTag it does not hop, so the caller must already be on the thread that owns
// the views.
const ThumbnailButton& ThumbnailButton::madeViews() const {
    if (!m_viewsMade) const_cast<ThumbnailButton*>(this)->doInitBody();
    return *this;
}

// Returns the files that still have no data, so the caller can have them opened; a second call
// while shown does nothing and returns an empty list.
std::vector<std::shared_ptr<CloudImageFile>> ThumbnailButton::enterWindow() {
    if (m_shown) return {};
    if (!m_viewsMade) doInitBody();
    m_shown = true;
    std::vector<std::shared_ptr<CloudImageFile>> files;
    std::vector<std::shared_ptr<UploadTarget>> targets;
    std::shared_ptr<const platform::BasicAnimation> animation;
    std::string title;
    {
        // Everything is copied in one go under the lock and drawn after it is released, since
        // showServices and showCloudImages lock m_mutex themselves.
        std::lock_guard guard(m_mutex);
        // Files are made from the sources only now. Files set through setCloudImages, or left from
        // the last time on screen, are used as they are.
        if (m_files.empty()) m_files = filesOf(m_sources);
        files = m_files;
        targets = m_targets;
        animation = m_editAnim;
        title = m_title;
    }
    showTitle(title);
    // Search state 1 dims the tile to half; other values leave it opaque.
    setAlpha(m_searchState == 1 ? 0.5 : 1.0);
    showPageCount(m_pageCount);
    showServices(targets);
    showCloudBadge(m_cloud);
    showEditAnim(animation);
    showCloudImages(files);
    return unopenedFiles();
}

// Only the picture views go. m_files and m_sources stay, so the next enterWindow can build the
// pictures again.
void ThumbnailButton::leaveWindow() {
    if (!m_shown) return;
    m_shown = false;
    std::vector<std::shared_ptr<CloudImageView>> views;
    {
        std::lock_guard guard(m_mutex);
        // The list is emptied under the lock, and the views are then taken apart without holding
        // it.
        views.swap(m_cloudImageViews);
    }
    // Taken off their files now: a view that goes later must not take a file from the view that holds
    // it by then.
    for (const auto& view : views) {
        view->setDelegate({});
        view->setCloudImage(nullptr);
        view->removeFromSuperview();
    }
    // The tile waits for pictures again; showCloudImages stops the spinner once it has rebuilt the
    // stack.
    if (m_spinner) m_spinner->startAnimating();
}

// Delegates are cleared first, so that no picture reports a change to a tile that is being taken
// down. Both the shown subviews and the kept list are covered, as a view may be in one and not in
// the other.
void ThumbnailButton::deallocBody() {
    std::vector<std::shared_ptr<CloudImageView>> views;
    {
        std::lock_guard guard(m_mutex);
        views = m_cloudImageViews;
    }
    if (m_imageParent) {
        for (const auto& view : m_imageParent->subviews())
            if (auto picture = std::dynamic_pointer_cast<CloudImageView>(view)) picture->setDelegate({});
    }
    for (const auto& view : views) view->setDelegate({});
    setCloudBadge(false);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    layer().removeAnimation(editShakeKey);
    if (m_imageParent) m_imageParent->layer().removeAnimation(editShakeKey);
    if (m_recognizer) removeGestureRecognizer(m_recognizer.get());
    if (m_imageParent) {
        // The list is copied because removing a view changes the parent's list during the loop.
        auto pictures = m_imageParent->subviews();
        for (const auto& view : pictures) view->removeFromSuperview();
    }
    auto children = subviews();
    for (const auto& view : children) view->removeFromSuperview();
}

void ThumbnailButton::layoutSubviews() {
    if (!m_viewsMade) return;
    Rect b = bounds();
    m_spinner->setFrame(b);
    m_imageParent->setFrame(b);
    if (m_staticImageView) m_staticImageView->setFrame(b);
    // The title lies 8 points below the tile's own bounds, so whoever places tiles has to leave
    // room for it.
    m_titleLabel->setFrame({ b.x(), b.y() + b.height() + 8, b.width(), 20 });
    for (const auto& view : images()) {
        // A frame is the box around the turned view, so setting it with a rotation in place would
        // give the picture the wrong size. The turn is taken off, the frame set, and the turn put
        // back.
        AffineTransform turn = view->transform();
        view->setTransform(AffineTransform::identity());
        view->setFrame(m_imageParent->bounds());
        view->setTransform(turn);
        view->layoutSubviews();
    }
    layoutBadges();
}

// Places the badges on the corners of the front picture rather than of the tile. In a 100 by 100
// tile a 600 by 800 picture has aspect 0.75, so it is 75 wide with left at 12.5: the delete button
// starts at (-2.5, -15) and the first badge at (67.5, 80).
void ThumbnailButton::layoutBadges() {
    if (!m_viewsMade) return;
    Rect b = bounds();
    auto views = images();
    // Until the front picture has an image the aspect stays 1, and in a square tile the badges sit
    // at the tile's own corners.
    double aspect = 1;
    if (!views.empty() && views.front()->image()) {
        platform::Size size = views.front()->image()->size();
        if (size.width > 0 && size.height > 0) aspect = size.width / size.height;
    }
    double width = b.width(), height = b.height();
    if (aspect < 1) {
        width = aspect * b.width();
    } else {
        height = b.height() / aspect;
    }
    double left = (b.width() - width) * 0.5, top = (b.height() - height) * 0.5;
    m_deleteButton->setFrame({ left - 15, top - 15, 50, 50 });
    double x = left + width - 20, y = top + height - 20;
    // The cloud badge takes the corner and the service icons follow leftwards in steps of 20
    // points; without the badge the first icon moves into the corner.
    if (m_cloudBadge) {
        m_cloudBadge->setFrame({ x, y, 20, 20 });
        x -= 20;
    }
    for (const auto& icon : serviceIcons()) {
        icon->setFrame({ x, y, 20, 20 });
        x -= 20;
    }
}

void ThumbnailButton::setCloudImages(const std::vector<std::shared_ptr<CloudImageFile>>& files) {
    {
        std::lock_guard guard(m_mutex);
        m_files = files;
        // Sources left here would bring back the old pictures if the new file list is empty when
        // enterWindow runs.
        m_sources.clear();
    }
    if (m_shown) showCloudImages(files);
}

// Returns the files the caller still has to have opened. Off screen that is an empty list, and
// enterWindow reports them later.
std::vector<std::shared_ptr<CloudImageFile>> ThumbnailButton::setPictureSources(
    std::vector<PictureSource> sources) {
    std::vector<std::shared_ptr<CloudImageFile>> files;
    {
        std::lock_guard guard(m_mutex);
        // Off screen, files read before are let go too, so the tile reads each picture as it is when it
        // comes on screen.
        m_files.clear();
        m_sources = std::move(sources);
        if (!m_shown) return {};
        m_files = filesOf(m_sources);
        files = m_files;
    }
    showCloudImages(files);
    return unopenedFiles();
}

// Same result as setPictureSources, but an off-screen tile whose pages have not changed is spared
// building a new source list. Its files are still let go, so fresh ones are made when it is shown.
std::vector<std::shared_ptr<CloudImageFile>> ThumbnailButton::setPicturePages(
    const std::vector<std::shared_ptr<Page>>& pages, size_t most) {
    {
        std::lock_guard guard(m_mutex);
        if (!m_shown && sameSources(m_sources, pages, most)) {
            m_files.clear();
            return {};
        }
    }
    // Called after the lock above has gone out of scope, because setPictureSources takes it again.
    return setPictureSources(sourcesOf(pages, most));
}

std::vector<std::shared_ptr<CloudImageFile>> ThumbnailButton::cloudImageFiles() const {
    std::lock_guard guard(m_mutex);
    return m_files;
}

// A file counts as unopened when its data is null or empty. It works on a copy of the list, so
// data() runs without m_mutex held.
std::vector<std::shared_ptr<CloudImageFile>> ThumbnailButton::unopenedFiles() const {
    std::vector<std::shared_ptr<CloudImageFile>> unopened;
    for (const auto& file : cloudImageFiles()) {
        auto bytes = file->data();
        if (!bytes || bytes->empty()) unopened.push_back(file);
    }
    return unopened;
}

// Makes m_files match the files the views really hold, which can be other objects than those last
// passed in for the same pages. unopenedFiles then reports on the pictures on screen.
void ThumbnailButton::keepFilesOf(const std::vector<std::shared_ptr<CloudImageView>>& views) {
    std::vector<std::shared_ptr<CloudImageFile>> files;
    for (const auto& view : views)
        if (auto file = view->cloudImage()) files.push_back(file);
    std::lock_guard guard(m_mutex);
    m_files = std::move(files);
}

// Brings the stack in line with files, reusing the view of each page that is already there.
// Closures queued with hopAsync hold the tile strongly, so it outlives them.
void ThumbnailButton::showCloudImages(const std::vector<std::shared_ptr<CloudImageFile>>& files) {
    hopAsync([button = self()] {
        if (!button->m_staticImageView) return;
        button->m_staticImageView->removeFromSuperview();
        button->m_staticImageView.reset();
    });
    std::vector<std::shared_ptr<CloudImageView>> current = images();
    if (files.size() == current.size()) {
        size_t differs = 0;
        while (differs < files.size() && files[differs]->pageUUID() == current[differs]->imgUUID()) ++differs;
        // Same pages in the same order: the views stay and any newly made file objects are dropped
        // for the views' own. Zero files against zero views also ends here, so the spinner is left
        // running.
        if (differs == files.size()) {
            keepFilesOf(current);
            return;
        }
        KES_LOG("thumbnail for position %d changed: %@, %@", static_cast<int>(differs + 1),
                current[differs]->imgUUID(), files[differs]->pageUUID());
    }
    std::vector<std::shared_ptr<CloudImageView>> rebuilt;
    for (size_t i = 0; i < files.size(); ++i) {
        std::shared_ptr<CloudImageView> view;
        // Matched by page and not by position, so a reordered stack keeps its loaded pictures.
        for (const auto& candidate : current)
            if (candidate->imgUUID() == files[i]->pageUUID()) view = candidate;
        if (!view) {
            view = CloudImageView::initWithCloudImage(files[i]);
            view->setDelegate(std::static_pointer_cast<CloudFileChangeProtocol>(self()));
            hopSync([&] {
                view->setClipsToBounds(false);
                view->setHidden(false);
                view->setFrame(bounds());
            });
        }
        AffineTransform turn = AffineTransform::rotation(ThumbnailButton::stackRotation(i));
        // Each view goes behind the ones before it: with files A, B and C the result is A on top,
        // then B, then C. Reused views are taken out and put back too, so their turn and depth fit
        // the new position.
        hopAsync([button = self(), view, turn] {
            view->removeFromSuperview();
            view->setTransform(AffineTransform::identity());
            view->setFrame(button->m_imageParent->bounds());
            view->setTransform(turn);
            button->m_imageParent->addSubview(view);
            button->m_imageParent->sendSubviewToBack(view.get());
        });
        rebuilt.push_back(view);
    }
    // Queued after the views were put in, this removes the pictures whose pages are no longer in
    // the stack.
    hopAsync([button = self(), rebuilt] {
        auto shown = button->m_imageParent->subviews();
        for (const auto& view : shown) {
            bool kept = false;
            for (const auto& picture : rebuilt) kept = kept || picture == view;
            if (!kept) view->removeFromSuperview();
        }
    });
    {
        std::lock_guard guard(m_mutex);
        m_cloudImageViews = rebuilt;
    }
    // Reused views still hold their earlier files, so the list is taken from the views and not
    // from the files argument.
    keepFilesOf(rebuilt);
    hopAsync([button = self()] {
        button->setNeedsLayout();
        button->m_spinner->stopAnimating();
    });
}

// Gives a copy, so callers can loop over it without the lock while another thread replaces the
// list.
std::vector<std::shared_ptr<CloudImageView>> ThumbnailButton::images() const {
    std::lock_guard guard(m_mutex);
    return m_cloudImageViews;
}

// The layout comes first, because a newly loaded picture can change the aspect that the badges are
// placed by; the delegate then finds the tile in its final shape.
void ThumbnailButton::reportPictureChange() {
    hopSync([this] { layoutSubviews(); });
    if (auto delegate = this->delegate()) delegate->imageChanged();
}

void ThumbnailButton::cloudFileChanged(CloudImageFile&) { reportPictureChange(); }

// A failed open is reported like a change, so the delegate hears of it either way.
void ThumbnailButton::cloudFileOpenFailed(CloudImageFile&) { reportPictureChange(); }

void ThumbnailButton::cloudFileDeleted(CloudImageFile& file) {
    std::string uuid = file.pageUUID();
    hopSync([this, &uuid] {
        if (!m_viewsMade) return;
        auto shown = m_imageParent->subviews();
        for (const auto& view : shown) {
            auto picture = std::dynamic_pointer_cast<CloudImageView>(view);
            if (picture && picture->imgUUID() == uuid) picture->removeFromSuperview();
        }
        // The static image appears only when the last picture has gone; with one of three deleted,
        // the other two stay.
        if (!m_imageParent->subviews().empty()) return;
        KES_LOG("all failed to open");
        // This hops again from inside a hop, so it relies on hopSync running the closure directly
        // when it is already on the right thread.
        setStaticImage(platform::BundleImage::named("deleteButton.png"));
        std::lock_guard guard(m_mutex);
        // With the list empty, the next showCloudImages that brings files builds new views instead
        // of matching the removed ones.
        m_cloudImageViews.clear();
    });
    reportPictureChange();
}

void ThumbnailButton::setStaticImage(std::shared_ptr<const platform::Image> image) {
    hopSync([this, &image] {
        if (!m_viewsMade) return;
        if (!m_staticImageView) {
            m_staticImageView = std::make_shared<platform::ImageView>(bounds());
            m_staticImageView->setContentMode(platform::ContentMode::Center);
            // Added to the tile and not to m_imageParent, whose subviews are counted and pruned as
            // pictures.
            addSubview(m_staticImageView);
        }
        m_staticImageView->setImage(image);
        m_staticImageView->setHidden(false);
        m_progressBar->setHidden(true);
        m_spinner->stopAnimating();
    });
}

void ThumbnailButton::setPageCountCircleValue(std::int32_t value) {
    m_pageCount = value;
    if (m_shown) hopSync([this, value] { showPageCount(value); });
}

// The circle and its number are two subviews with the same tag. A count of 1 or less removes both,
// and a later count above 1 only changes the number's text.
void ThumbnailButton::showPageCount(std::int32_t value) {
    if (value <= 1) {
        while (View* tagged = viewWithTag(pageCountCircleTag)) {
            // A search by tag can also find the view it starts from, and without this check the
            // tile could take itself out of its parent.
            if (tagged == this) break;
            tagged->removeFromSuperview();
        }
        return;
    }
    std::string text = platform::format("%d", value);
    for (const auto& view : subviews()) {
        auto label = std::dynamic_pointer_cast<platform::Label>(view);
        if (label && label->View::tag() == pageCountCircleTag) {
            label->setText(text);
            return;
        }
    }
    // layoutSubviews does not place these two views, so they must resize with the tile to stay
    // centred.
    unsigned resizing = View::FlexibleWidth | View::FlexibleHeight;
    auto circle = std::make_shared<platform::ImageView>(circleImage());
    circle->setFrame(bounds());
    circle->setContentMode(platform::ContentMode::Center);
    auto label = std::make_shared<platform::Label>(bounds());
    label->setBackgroundColor(platform::Color::clear());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(platform::Font::systemFont(24));
    label->setText(text);
    label->setTextColor(platform::Color::white(0.95, 0.9));
    label->setAlpha(0.8);
    // The circle goes in first, so the number is drawn over it.
    for (const std::shared_ptr<View>& part : std::vector<std::shared_ptr<View>>{ circle, label }) {
        part->setAutoresizingMask(resizing);
        part->setTag(pageCountCircleTag);
        addSubview(part);
    }
}

std::int32_t ThumbnailButton::pageCountCircleValue() const {
    // The circle shows only counts above one.
    return m_pageCount > 1 ? m_pageCount.load() : 0;
}

void ThumbnailButton::setServicesFromUploadTargets(
    const std::vector<std::shared_ptr<UploadTarget>>& targets) {
    {
        std::lock_guard guard(m_mutex);
        m_targets = targets;
    }
    if (m_shown) showServices(targets);
}

// Replaces the whole row of icons with one per upload type: two targets of the same type give a
// single icon.
void ThumbnailButton::showServices(const std::vector<std::shared_ptr<UploadTarget>>& targets) {
    std::vector<std::shared_ptr<platform::ImageView>> old;
    {
        std::lock_guard guard(m_mutex);
        m_serviceIconsMade = true;
        old.swap(m_serviceIcons);
    }
    if (!old.empty())
        hopSync([&old] {
            for (const auto& icon : old) icon->removeFromSuperview();
        });
    std::set<std::int32_t> types;
    for (const auto& target : targets) {
        // The type is noted before the icon is looked up, so a target without a usable icon still
        // rules out later ones of its type.
        if (!target || !types.insert(target->uploadType()).second) continue;
        auto icons = target->icons();
        if (!icons || target->recommendedIcon() >= icons->size()) continue;
        addServiceIcon((*icons)[target->recommendedIcon()]);
    }
    // addServiceIcon gives the icons no place, so the row is laid out once after the last has been
    // added.
    hopSync([this] { layoutBadges(); });
}

void ThumbnailButton::addServiceIcon(const std::string& name) {
    hopSync([this, &name] {
        auto icon = std::make_shared<platform::ImageView>(platform::BundleImage::named(name));
        {
            std::lock_guard guard(m_mutex);
            m_serviceIcons.push_back(icon);
        }
        addSubview(icon);
    });
}

std::vector<std::shared_ptr<platform::ImageView>> ThumbnailButton::serviceIcons() const {
    std::lock_guard guard(m_mutex);
    return m_serviceIcons;
}

void ThumbnailButton::setCloudBadge(bool on) {
    m_cloud = on;
    if (m_shown) hopSync([this, on] { showCloudBadge(on); });
}

void ThumbnailButton::showCloudBadge(bool on) {
    // Nothing is done when the badge is already in the wanted state, so repeated calls cannot
    // stack up badges.
    if (!m_viewsMade || on == (m_cloudBadge != nullptr)) return;
    if (on) {
        m_cloudBadge = std::make_shared<platform::ImageView>(platform::BundleImage::named("idisk-icon.png"));
        m_cloudBadge->setContentScaleFactor(1.0);
        m_cloudBadge->setBackgroundColor(platform::Color::clear());
        addSubview(m_cloudBadge);
    } else {
        m_cloudBadge->removeFromSuperview();
        m_cloudBadge.reset();
    }
    // The service icons have to move by one place when the badge comes or goes.
    layoutBadges();
}

bool ThumbnailButton::cloudBadge() const { return m_cloud; }

void ThumbnailButton::setTitle(const std::string& title) {
    {
        std::lock_guard guard(m_mutex);
        // An unchanged title ends here and saves a hop that would block the caller.
        if (title == m_title) return;
        m_title = title;
    }
    if (m_shown) hopSync([this, &title] { showTitle(title); });
}

void ThumbnailButton::showTitle(const std::string& title) {
    m_titleLabel->setText(title);
    // An empty title hides the whole strip, since its background and border would otherwise show
    // as an empty box.
    m_titleLabel->setHidden(title.empty());
}

std::string ThumbnailButton::title() const {
    std::lock_guard guard(m_mutex);
    return m_title;
}

void ThumbnailButton::setSearchState(std::int32_t state) {
    // The exchange stores the state and compares it in one step. Off screen the stored value is
    // enough, as enterWindow sets the alpha from it.
    if (m_searchState.exchange(state) == state || !m_shown) return;
    hopSync([this, state] { setAlpha(state == 1 ? 0.5 : 1.0); });
}

void ThumbnailButton::setEditAnim(std::shared_ptr<const platform::BasicAnimation> animation) {
    {
        std::lock_guard guard(m_mutex);
        m_editAnim = animation;
    }
    if (m_shown) hopSync([this, &animation] { showEditAnim(animation); });
}

void ThumbnailButton::showEditAnim(const std::shared_ptr<const platform::BasicAnimation>& animation) {
    if (animation) {
        // A tile already in edit mode keeps its running animation, and the recogniser is not added
        // a second time.
        if (m_inEditMode) return;
        m_deleteButton->setHidden(false);
        m_imageParent->layer().addAnimation(*animation, editShakeKey);
        m_inEditMode = true;
        addGestureRecognizer(m_recognizer);
        return;
    }
    // enterWindow also comes here with a null animation for a tile that is not being edited, so
    // this branch can run with nothing to undo.
    m_imageParent->layer().removeAnimation(editShakeKey);
    m_deleteButton->setHidden(true);
    removeGestureRecognizer(m_recognizer.get());
    m_inEditMode = false;
}

void ThumbnailButton::setScale(float scale, bool animated) {
    hopSync([this, scale, animated] {
        if (!m_viewsMade) return;
        // Set before the check for an equal scale, so the delete button is put right even when
        // only the edit mode has changed. It shows at scale 1 in edit mode and is hidden at any
        // other scale.
        m_deleteButton->setHidden(!(scale == 1.0f && m_inEditMode));
        if (scale == m_scale) return;
        m_scale = scale;
        AffineTransform target =
            scale == 1.0f ? AffineTransform::identity() : AffineTransform::scale(scale, scale);
        // A duration of 0 applies the scale without a visible transition.
        platform::Animation::animate(animated ? 0.3 : 0, [this, target] { layer().setTransform(target); });
    });
}

void ThumbnailButton::removeFromSuperviewAnimated(bool animated, bool hideWhenDone) {
    if (!animated) {
        if (superview()) removeFromSuperview();
        if (hideWhenDone) setHidden(true);
        return;
    }
    hopSync([this, hideWhenDone] {
        if (hideWhenDone) setHidden(true);
        removeFromSuperview();
    });
}

void ThumbnailButton::updateProgress(const platform::Notification& notification) {
    float fraction = static_cast<float>(notification.userInfo["PROGRESS"].doubleValue());
    hopSync([this, fraction] {
        if (!m_viewsMade) return;
        // The bar shows only between the two ends: 0.4 shows it, while 0 and 1 hide it.
        m_progressBar->setHidden(fraction == 0.0f || fraction == 1.0f);
        m_progressBar->setProgress(fraction, true);
    });
}

void ThumbnailButton::dragged(platform::GestureRecognizer& recognizer) {
    // Edit mode may end while a drag is still going on, so the mode is checked on each event.
    if (!m_inEditMode) return;
    // Measured in the parent, because the tile's centre is set in the parent's coordinates; the
    // tile itself moves under the finger.
    platform::Point location = recognizer.locationInView(superview());
    setCentre(location);
    auto delegate = this->delegate();
    switch (recognizer.state()) {
        case platform::GestureRecognizer::State::Began:
            m_deleteButton->setHidden(true);
            if (delegate) delegate->thumbnailDragBegin(*this);
            break;
        case platform::GestureRecognizer::State::Ended:
            if (delegate) delegate->thumbnailDragEnded(*this, location);
            // The mode is read after the delegate call, since the delegate may end edit mode
            // there, and then the button must stay hidden.
            m_deleteButton->setHidden(!m_inEditMode);
            break;
        default:
            if (delegate) delegate->thumbnailDragged(*this, location);
            break;
    }
}

// Returns a copy made under the lock, so the text stays valid if another thread sets a new tag.
std::string ThumbnailButton::tag() const {
    std::lock_guard guard(m_mutex);
    return m_tag;
}

void ThumbnailButton::setTag(const std::string& tag) {
    std::lock_guard guard(m_mutex);
    m_tag = tag;
}

// Gives a strong pointer, so the delegate cannot go away during the caller's call; it is null once
// the delegate is gone or was never set.
std::shared_ptr<ThumbnailButtonProtocol> ThumbnailButton::delegate() const {
    std::lock_guard guard(m_mutex);
    return m_delegate.lock();
}

void ThumbnailButton::setDelegate(std::weak_ptr<ThumbnailButtonProtocol> delegate) {
    std::lock_guard guard(m_mutex);
    m_delegate = std::move(delegate);
}

}  // namespace folivan

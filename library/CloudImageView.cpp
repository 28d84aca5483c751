/*
 * Ties a picture view to one page image file at a time. setCloudImage stores the file and makes
 * the view its delegate; the file's reports then pass through holds(), which drops those of a file
 * already replaced. A change is decoded on the reporting thread and shown on the main queue, where
 * setImage stops the spinner and layoutSubviews fits the shadow. One mutex guards the held file
 * and the delegate.
 */
#include "library/CloudImageView.h"

#include <algorithm>
#include <utility>

#include "core/Log.h"
#include "library/MainQueueHop.h"
#include "platform/ui/Screen.h"

namespace folivan {

std::shared_ptr<CloudImageView> CloudImageView::initWithCloudImage(
    const std::shared_ptr<CloudImageFile>& file) {
    // The view must be owned by a shared pointer before setCloudImage, which gives the file a
    // pointer made with shared_from_this.
    auto view = std::make_shared<CloudImageView>();
    view->setCloudImage(file);
    view->doInit();
    return view;
}

std::shared_ptr<CloudImageView> CloudImageView::initWithCoder() {
    auto view = std::make_shared<CloudImageView>();
    view->m_fromDesigner = true;
    KES_LOG("Cloud image init from designer");
    view->doInit();
    return view;
}

CloudImageView::~CloudImageView() {
    if (m_cloudImage) m_cloudImage->setDelegate({});
}

std::shared_ptr<CloudImageView> CloudImageView::self() {
    return std::static_pointer_cast<CloudImageView>(shared_from_this());
}

void CloudImageView::doInit() {
    hopSync([this] {
        double scale = platform::Screen::main() ? platform::Screen::main()->scale() : 1.0;
        setContentScaleFactor(scale);
        layer().setContentsScale(scale);
        layer().setRasterizationScale(scale);
        m_spinner =
            std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::White);
        m_spinner->setHidesWhenStopped(true);
        m_spinner->setFrame(bounds());
        addSubview(m_spinner);
        m_spinner->startAnimating();
        m_spinner->setHidden(false);
    });
}

void CloudImageView::setCloudImage(const std::shared_ptr<CloudImageFile>& file) {
    std::shared_ptr<CloudImageFile> previous;
    {
        std::lock_guard guard(m_mutex);
        // The new file is in place before it gets this view as its delegate, so its first report
        // already passes holds(). The lock ends with this block because cloudFileChanged, called
        // below, takes the same non-recursive mutex.
        previous = std::exchange(m_cloudImage, file);
    }
    if (previous) previous->setDelegate({});
    if (!file) return;
    file->setDelegate(std::static_pointer_cast<CloudFileChangeProtocol>(self()));
    // An open that read the bytes before this view took the file reported to whoever held it then, and
    // it reports once. The open stores the bytes before it asks for its delegate, so either it reaches
    // this view or the bytes are seen here.
    auto bytes = file->data();
    if (bytes && !bytes->empty()) cloudFileChanged(*file);
}

std::shared_ptr<CloudImageFile> CloudImageView::cloudImage() const {
    std::lock_guard guard(m_mutex);
    return m_cloudImage;
}

std::string CloudImageView::imgUUID() const {
    auto file = cloudImage();
    return file ? file->pageUUID() : std::string();
}

void CloudImageView::beginOpen() {
    if (auto file = cloudImage()) file->beginOpen();
}

std::shared_ptr<CloudFileChangeProtocol> CloudImageView::delegate() const {
    std::lock_guard guard(m_mutex);
    return m_delegate.lock();
}

void CloudImageView::setDelegate(std::weak_ptr<CloudFileChangeProtocol> delegate) {
    std::lock_guard guard(m_mutex);
    m_delegate = std::move(delegate);
}

bool CloudImageView::holds(const CloudImageFile& file) const {
    std::lock_guard guard(m_mutex);
    return m_cloudImage.get() == &file;
}

void CloudImageView::setImage(std::shared_ptr<const platform::Image> image) {
    bool given = image != nullptr;
    ImageView::setImage(std::move(image));
    if (!m_spinner) return;
    if (given) {
        m_spinner->stopAnimating();
    } else {
        m_spinner->startAnimating();
    }
}

void CloudImageView::layoutSubviews() {
    ImageView::layoutSubviews();
    platform::Rect b = bounds();
    if (m_spinner) m_spinner->setFrame(b);
    auto picture = image();
    if (!m_fromDesigner &&
        (!picture || picture->size().height == 0 || picture->size().width == 0 || b.height() == 0)) {
        return;
    }
    if (!picture) return;
    double r = picture->size().height / picture->size().width;
    double width, height;
    // Comparing height to width of picture and bounds tells which side fills. A picture 600 wide
    // and 800 high in bounds of 100 by 100 gives r = 1.33 against 1, so the height is 100 and the
    // width 100 / 1.33 = 75.
    if (r < b.height() / b.width()) {
        width = b.width();
        height = r * b.width();
    } else {
        height = b.height();
        width = b.height() / r;
    }
    // Written as a negation so that NaN is turned away too: a designer view skips the checks
    // above, and a picture of 0 by 0 makes r NaN.
    if (!(width > 0) || !(height > 0)) return;
    platform::Point c = centre();
    platform::Rect shadow{ std::max(c.x - width / 2, 0.0), std::max(c.y - height / 2, 0.0), width, height };
    layer().setShadowPath(shadow);
    layer().setShadowColor(platform::Color::black());
    layer().setShadowOffset({ 2, 2 });
    layer().setShadowOpacity(0.5);
    layer().setShadowRadius(5);
    setClipsToBounds(false);
}

void CloudImageView::cloudFileChanged(CloudImageFile& file) {
    if (!holds(file)) return;
    auto held = file.shared_from_this();
    // Decoded here, on the thread that read the file, so the main thread only shows the picture.
    auto picture = held->image();
    // The delegate is asked on the main thread: a view that reports as it takes its file has it by then.
    platform::DispatchQueue::main().async([view = self(), held, picture] {
        // The block holds both the view and the file, so neither can go before the picture is
        // shown and the delegate told.
        view->setContentMode(platform::ContentMode::ScaleAspectFit);
        view->setImage(picture);
        // Called directly because the shadow path follows the new picture's proportions.
        view->layoutSubviews();
        if (auto delegate = view->delegate()) delegate->cloudFileChanged(*held);
    });
}

void CloudImageView::cloudFileDeleted(CloudImageFile& file) {
    if (!holds(file)) return;
    // Passed on at once on the reporting thread, unlike a change. delegate() has released the
    // mutex by now, so the delegate may call back into this view.
    if (auto delegate = this->delegate()) delegate->cloudFileDeleted(file);
}

void CloudImageView::cloudFileOpenFailed(CloudImageFile& file) {
    if (!holds(file)) return;
    if (auto delegate = this->delegate()) delegate->cloudFileOpenFailed(file);
}

}  // namespace folivan

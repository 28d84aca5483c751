#pragma once
// One page of the scanned-page viewer: it keeps its picture only as JPEG data at quality 0.15, decodes it
// when the page is shown (and lets the decoded picture go when it disappears) or imported, and shows it
// in a zooming scroll view fitted to the screen. A tap in the middle third shows or hides the navigation
// bar; taps nearer the edges are left to the page turns. Main thread, except image(), which any thread
// may call; owned by the viewer.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace folivan {

class ScanImage : public platform::ViewController,
                  public platform::ScrollViewDelegate,
                  public platform::GestureRecognizerDelegate {
public:
    static constexpr double jpegQuality = 0.15;
    static constexpr double zoomSeconds = 0.25;

    ScanImage() = default;
    ScanImage(const std::shared_ptr<platform::Image>& image, platform::Value metadata);

    // Keeps only the JPEG encoding of image.
    void setImage(const std::shared_ptr<platform::Image>& image);
    // The picture decoded afresh from the kept data; none when there is none. Any thread.
    std::shared_ptr<platform::Image> image() const { return decode(m_data); }
    // A page's kept data as a picture, for those that hold the data without the page. Any thread.
    static std::shared_ptr<platform::Image> decode(const std::vector<std::uint8_t>& data);
    const std::vector<std::uint8_t>& data() const { return m_data; }

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    std::shared_ptr<ScanImage> next() const { return m_next.lock(); }
    void setNext(const std::shared_ptr<ScanImage>& next) { m_next = next; }
    std::shared_ptr<ScanImage> prev() const { return m_prev.lock(); }
    void setPrev(const std::shared_ptr<ScanImage>& prev) { m_prev = prev; }
    const platform::Value& metadata() const { return m_metadata; }
    void setMetadata(platform::Value metadata) { m_metadata = std::move(metadata); }

    // Removes and forgets the image view, so only shown pages hold a decoded picture.
    void cleanup();
    void pageTapped();
    void calculateZoomSizeAnimated(bool animated);

    const std::shared_ptr<platform::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return m_scroll; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override;
    void scrollViewDidZoom(platform::ScrollView& scroll) override;
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             const platform::Touch& touch) override;

private:
    void fitToNavigation();
    void centreImage();

    std::shared_ptr<platform::ImageView> m_imageView;
    std::vector<std::uint8_t> m_data;
    std::shared_ptr<platform::ScrollView> m_scroll;
    std::shared_ptr<platform::TapGestureRecognizer> m_tapper;
    int m_index{ 0 };
    bool m_hack{ false };
    std::weak_ptr<ScanImage> m_next;
    std::weak_ptr<ScanImage> m_prev;
    platform::Value m_metadata;
};

}  // namespace folivan

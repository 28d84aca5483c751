#pragma once
// A pill-shaped button that shows one image of a short list (the camera's flash choice). A tap unfolds
// it sideways into a row of all its images; a tap on one chooses it and folds the button onto it. It
// sends value-changed when the chosen index changes and editing-changed after every tap it handles.
// Main thread only.

#include <memory>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace folivan {

class ExpandyButton : public platform::Button {
public:
    // Made as an interface layout makes it: with its folded frame.
    explicit ExpandyButton(const platform::Rect& frame);

    void setImages(const std::vector<std::shared_ptr<const platform::Image>>& images);
    int selectedItem() const { return m_selectedItem; }
    // Lays the images out for index (folding the button when it is unfolded); an index past the images
    // changes nothing.
    void setSelectedItem(int index);
    bool isExpanded() const { return m_expanded; }
    platform::Size imageSize() const { return m_imageSize; }
    void setImageSize(platform::Size size) { m_imageSize = size; }
    platform::Rect frameExpanded() const { return m_frameExpanded; }
    platform::Rect frameShrunk() const { return m_frameShrunk; }
    const std::vector<std::shared_ptr<platform::ImageView>>& imageViews() const { return m_imageViews; }

    // Its own touch-up-inside action.
    void chooseLabel(const platform::Event* event);
    std::string typeName() const override { return "ExpandyButton"; }

private:
    static constexpr double margin = 12;
    void applyLook();
    void layOutUnfolded();
    void resizeFromLeft(const platform::Size& size);

    platform::Rect m_frameExpanded;
    platform::Rect m_frameShrunk;
    int m_selectedItem{ 0 };
    double m_spacing{ margin };
    bool m_expanded{ false };
    std::vector<std::shared_ptr<platform::ImageView>> m_imageViews;
    platform::Size m_imageSize;
};

}  // namespace folivan

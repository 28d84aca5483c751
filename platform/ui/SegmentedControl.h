#pragma once
// A row of segments of which one (or none, index -1) is chosen. Each segment is one subview, in order;
// a segment may be disabled on its own. A touch that lifts on an enabled segment other than the chosen
// one chooses it and sends value-changed; choosing in code sends nothing. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

namespace platform {

class SegmentedControl : public Control {
public:
    enum class Style { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

    // One segment's view: its title (shown unless it has a picture, and its text either way), picture,
    // enabled flag and tint.
    class Segment : public View {
    public:
        explicit Segment(std::string title) : m_title(std::move(title)) { setUserInteractionEnabled(false); }
        const std::string& title() const { return m_title; }
        void setTitle(std::string title) { change(m_title, std::move(title)); }
        const std::shared_ptr<const Image>& image() const { return m_image; }
        void setImage(std::shared_ptr<const Image> image) { change(m_image, std::move(image)); }
        bool isEnabled() const { return m_enabled; }
        void setEnabled(bool enabled) { change(m_enabled, enabled); }
        const std::optional<Color>& tintColor() const { return m_tintColor; }
        void setTintColor(std::optional<Color> color) { change(m_tintColor, color); }
        bool isChosen() const { return m_chosen; }
        void setChosen(bool chosen) { change(m_chosen, chosen); }

        // Titles are bold at this size and shrink to fit down to this share of it.
        static constexpr double titleSize = 13;
        static constexpr double minimumTitleScale = 0.6;

        void draw(DrawingContext& context, const Rect& rect) override;
        std::string shownText() const override { return m_title; }
        std::string typeName() const override { return "Segment"; }

    private:
        std::string m_title;
        std::shared_ptr<const Image> m_image;
        bool m_enabled{ true };
        bool m_chosen{ false };
        std::optional<Color> m_tintColor;
    };

    SegmentedControl() = default;
    explicit SegmentedControl(const std::vector<std::string>& items);

    size_t numberOfSegments() const { return subviews().size(); }
    void insertSegment(const std::string& title, size_t index, bool animated = false);
    void removeAllSegments();
    std::string titleForSegment(size_t index) const;
    void setImage(std::shared_ptr<const Image> image, size_t segment);
    void setEnabled(bool enabled, size_t segment);
    bool isEnabledForSegment(size_t segment) const;
    using Control::setEnabled;
    // The segment's view, or nullptr past the end.
    Segment* segment(size_t index) const;

    int selectedSegmentIndex() const { return m_selectedSegmentIndex; }
    // Indexes outside the segments choose none.
    void setSelectedSegmentIndex(int index);

    Style style() const { return m_style; }
    void setStyle(Style style) { change(m_style, style); }
    const Color& tintColor() const { return m_tintColor; }
    void setTintColor(const Color& color) { change(m_tintColor, color); }
    bool apportionsSegmentWidthsByContent() const { return m_apportionsSegmentWidthsByContent; }
    void setApportionsSegmentWidthsByContent(bool apportions) {
        m_apportionsSegmentWidthsByContent = apportions;
    }

    // The segment under a location in the control's coordinates, or -1.
    int segmentAt(Point location) const;
    void layoutSubviews() override;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "SegmentedControl"; }

protected:
    void endTracking(Point location, bool inside, const Event& event) override;

private:
    int m_selectedSegmentIndex{ -1 };
    Style m_style{ Style::Plain };
    Color m_tintColor{ Color::gray() };
    bool m_apportionsSegmentWidthsByContent{ false };
};

}  // namespace platform

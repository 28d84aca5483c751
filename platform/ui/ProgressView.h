#pragma once
// A thin bar that shows how far some work has gone, from 0 to 1; the bar style is the one for toolbars.
// Main thread only.

#include "platform/ui/View.h"

namespace platform {

class ProgressView : public View {
public:
    enum class Style { Default = 0, Bar = 1 };

    explicit ProgressView(Style style = Style::Default);

    Style style() const { return m_style; }
    float progress() const { return m_progress; }
    // Clamped to 0-1; an animated change moves the bar over the platform's default duration.
    void setProgress(float progress, bool animated = false);

    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "ProgressView"; }

private:
    Style m_style;
    float m_progress{ 0 };
};

}  // namespace platform

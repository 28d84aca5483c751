#pragma once
// The turning spinner shown while work goes on; hidden while stopped unless told otherwise.
// Main thread only.

#include "platform/ui/View.h"

namespace platform {

class ActivityIndicatorView : public View {
public:
    enum class Style { WhiteLarge = 0, White = 1, Gray = 2 };

    explicit ActivityIndicatorView(Style style = Style::White);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    Style style() const { return m_style; }

    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "ActivityIndicatorView"; }

private:
    Style m_style;
    bool m_animating{ false };
    bool m_hidesWhenStopped{ true };
};

}  // namespace platform

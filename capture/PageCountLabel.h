#pragma once
// The small "Page %d" label that slides in at the top right of the viewfinder while pages are added to
// one document, and slides out when the document is finished. Main thread; owned by its superview and
// the camera screen.

#include <memory>

#include "platform/ui/Label.h"

namespace folivan {

class PageCountLabel : public platform::Label {
public:
    void showInView(const std::shared_ptr<platform::View>& view, bool animated);
    // Always slides out; animated is not used.
    void dismiss(bool animated);
    void drawText(platform::DrawingContext& context, const platform::Rect& rect) override;
    std::string typeName() const override { return "PageCountLabel"; }

private:
    double viewWidth() const;

    std::weak_ptr<platform::View> m_view;
};

}  // namespace folivan

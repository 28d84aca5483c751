#pragma once
// A row of dots, one per page, the current one bright. A tap right of the current dot moves to the next
// page, left of it to the previous one, and sends value-changed. Main thread only.

#include "platform/ui/Control.h"

namespace platform {

class PageControl : public Control {
public:
    int numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(int pages);
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides) { change(m_hidesForSinglePage, hides); }

    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "PageControl"; }

protected:
    void endTracking(Point location, bool inside, const Event& event) override;

private:
    static constexpr double dotSpacing = 16;

    int m_numberOfPages{ 0 };
    int m_currentPage{ 0 };
    bool m_hidesForSinglePage{ false };
};

}  // namespace platform

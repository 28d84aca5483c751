#pragma once
// What a view's drawing hook draws with: fills, strokes, images and text in the view's own coordinates,
// over a cairo context that the renderer owns for the length of one drawing. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/CairoShadow.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextLayout.h"

typedef struct _cairo cairo_t;

namespace platform {

class Image;
class View;

class DrawingContext {
public:
    // A text a view drew: where its glyphs are seen, in device pixels (the picture's own), the colour they
    // were laid down in (its alpha the text's own times the alphas of the views that hold it), the font,
    // and whether it was drawn shorter than it is.
    struct DrawnText {
        const View* view{ nullptr };
        std::string text;
        Rect ink;
        Color color;
        Font font;
        bool cut{ false };
        double drawnWidth{ 0 };
        double neededWidth{ 0 };
    };

    explicit DrawingContext(cairo_t* cairo) : m_cairo(cairo) {}
    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;

    cairo_t* cairo() const { return m_cairo; }

    // Where the drawn texts are recorded, with the view whose drawing is under way; nothing is recorded
    // without a list.
    void recordTexts(std::vector<DrawnText>* list) { m_texts = list; }
    void setDrawingView(const View* view) { m_drawingView = view; }

    // save() and restore() also keep and bring back the shadow.
    void save();
    void restore();
    // A shadow under the fills, images and text drawn from now on; a clear colour switches it off.
    void setShadow(const Color& color, Size offset, double blur);
    void translate(double dx, double dy);
    void concat(const AffineTransform& transform);
    void clip(const Rect& rect, double cornerRadius = 0);

    void fillRect(const Rect& rect, const Color& color, double cornerRadius = 0);
    void strokeRect(const Rect& rect, const Color& color, double lineWidth, double cornerRadius = 0);
    void fillEllipse(const Rect& rect, const Color& color);
    void strokePolyline(const std::vector<Point>& points, const Color& color, double lineWidth);
    // Draws the image scaled to fill rect.
    void drawImage(const Image& image, const Rect& rect, double alpha = 1.0);
    void drawText(const std::string& text, const Rect& rect, const TextLayout::Style& style,
                  const Color& color);

    // Everything drawn until endTransparencyLayer() is composited once at that alpha.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha);

private:
    void roundedRectPath(const Rect& rect, double radius);

    cairo_t* m_cairo;
    CairoShadow m_shadow;
    std::vector<CairoShadow> m_savedShadows;
    std::vector<DrawnText>* m_texts{ nullptr };
    const View* m_drawingView{ nullptr };
};

}  // namespace platform

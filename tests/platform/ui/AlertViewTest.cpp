// An alert over whatever the screen shows, on a phone and on a tablet: its box hides what lies behind, and
// each of its texts reads against the box or its button.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/platform/ui/ScreenFixture.h"
#include "tests/support/TextContrast.h"

namespace platform {
namespace {

using folivan::testing::ReadScreen;
using folivan::testing::readScreen;

class AlertViewTest : public folivan::testing::ScreenFixture {
protected:
    // What a screen may show behind an alert: a plain ground, or rows of dark text on white.
    void fillBehind(const Color& ground, bool rows) {
        // Taking a view out changes the window's list of subviews, so the loop walks a copy of it.
        for (const auto& view : std::vector(m_window->subviews())) view->removeFromSuperview();
        auto screen = std::make_shared<View>(m_window->bounds());
        screen->setBackgroundColor(ground);
        // Without rows the condition fails at once and the ground stays plain. With them, a height
        // of 568 gives 13 rows, at y = 0, 44 and on to 528; each is 43 points high, so one point
        // of ground shows between two rows.
        for (double y = 0; rows && y < m_window->bounds().height(); y += 44) {
            auto row = std::make_shared<Label>(Rect(0, y, m_window->bounds().width(), 43));
            row->setBackgroundColor(Color::white());
            row->setTextColor(Color::black());
            row->setFont(Font::boldSystemFont(20));
            // The row's y goes into its text (0, 44, 88), so no two rows look alike behind the
            // box.
            row->setText("Receipt of the lease, March 2024 - page " + std::to_string(static_cast<int>(y)));
            screen->addSubview(row);
        }
        m_window->addSubview(screen);
    }
};

TEST_F(AlertViewTest, AnAlertsBoxHidesWhatLiesBehindAndItsTextsReadAgainstIt) {
    struct Behind {
        const char* name;
        Color ground;
        bool rows;
    };
    const Behind behinds[] = { { "black", Color::black(), false },
                               { "white", Color::white(), false },
                               { "rows of text", Color::white(), true } };
    // The order matters below: title, message, cancel button, then the two other buttons. Index 1,
    // the message, is also looked up with a different second argument to find().
    const std::vector<std::string> texts{ "Review App", "Would you like to rate Folivan?", "No thanks",
                                          "Rate it in AppStore", "Contact us" };
    for (const auto& [idiom, size] :
         { std::pair{ "phone", Size{ 320, 568 } }, { "tablet", Size{ 768, 1024 } } }) {
        // Each size gets its own window, and fillBehind() and the alert then work on that one.
        m_window = std::make_shared<Window>(Rect({ 0, 0 }, size));
        m_window->makeKeyAndVisible();
        // Null until the first ground of this size has been drawn. It lives inside the size loop
        // because pictures of a phone and a tablet cannot be compared pixel by pixel.
        Bitmap overFirst;
        for (const auto& behind : behinds) {
            SCOPED_TRACE(std::string(idiom) + ", over " + behind.name);
            fillBehind(behind.ground, behind.rows);
            auto alert =
                std::make_shared<AlertView>(texts[0], texts[1], std::weak_ptr<AlertViewDelegate>(), texts[2],
                                            std::vector<std::string>{ texts[3], texts[4] });
            alert->show();
            // The picture has 2 pixels to a point, which is why the box is multiplied by 2 when
            // its pixels are compared.
            ReadScreen screen = readScreen(*m_window, 2);
            for (const auto& text : texts) {
                const auto* read = screen.find(text, text == texts[1]);
                ASSERT_TRUE(read) << "\"" << text << "\" is not drawn";
                // A text may be found and yet have no contrast value, so this is asserted before
                // the value is read.
                ASSERT_TRUE(read->contrast) << "\"" << text << "\" is not seen";
                EXPECT_GE(*read->contrast, 4.5) << "\"" << text << "\" against the alert's box";
            }
            // The box reaches at least 8 points past its texts and buttons at the sides, 4 below them.
            Rect box;
            // The first frame replaces the empty box instead of being joined to it, so the origin
            // is not drawn in.
            for (const auto& part : alert->subviews())
                box = box.isEmpty() ? part->frame() : box.unionWith(part->frame());
            // A negative inset grows the box by 4 points on each side, which stays within the
            // margins named above.
            box = box.insetBy(-4, -4);
            // The alert goes before the next pass, so the next picture holds one alert. The
            // picture and the frames have been taken by now.
            alert->dismissWithClickedButtonIndex(0, false);
            // The black ground serves as the reference; the white one and the rows are each
            // compared with it.
            if (overFirst.isNull()) {
                overFirst = screen.picture;
                continue;
            }
            int differing = 0;
            // Counts colour channels, not pixels, that differ by more than 2; the fourth byte of a
            // pixel is left out. A box from y = 200 to y = 300 covers the pixel rows 400 to 599.
            for (int y = static_cast<int>(box.minY() * 2); y < static_cast<int>(box.maxY() * 2); ++y)
                for (int x = static_cast<int>(box.minX() * 2); x < static_cast<int>(box.maxX() * 2); ++x)
                    for (int c = 0; c < 3; ++c)
                        differing +=
                            std::abs(screen.picture.row(y)[4 * x + c] - overFirst.row(y)[4 * x + c]) > 2;
            EXPECT_EQ(differing, 0) << "what lies behind shows through the alert's box";
        }
    }
}

}  // namespace
}  // namespace platform

// Texts that read at a glance: the system font's widths, shrinking to fit, the renderer's report of texts
// drawn shorter than they are, and the colours of chosen segments, check marks and the keyboard's place.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/ViewReport.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

// Reads the colour at a point given in the image's own units. The bitmap may hold several pixels
// to a point, so the point is multiplied by that scale and cut down to a whole pixel: at a scale
// of 2, (285, 14) reads column 570 of row 28. The point has to lie inside the image.
Color pixel(const Image& image, Point at) {
    const double scale = image.bitmap().width() / image.size().width;
    const std::uint8_t* p =
        image.bitmap().row(static_cast<int>(at.y * scale)) + 4 * static_cast<int>(at.x * scale);
    // A pixel is four bytes, in the order red, green, blue, alpha; dividing by 255 brings them to
    // the range 0 to 1.
    return { p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0 };
}

// The contrast of two opaque colours as legibility guidelines define it.
double contrast(const Color& a, const Color& b) {
    // The lighter colour goes on top, so the order of the arguments doesn't matter. Equal colours
    // give 1, and white on black gives 1.05 / 0.05 = 21; the 0.05 also keeps the division from
    // being by zero.
    double la = a.luminance(), lb = b.luminance();
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class TextFitTest : public folivan::testing::ScreenFixture {
protected:
    // The label is already in the window when it is returned. A test that wants it elsewhere adds
    // it to another view, which moves it.
    std::shared_ptr<Label> label(const std::string& text, Rect frame, Font font = Font::systemFont(17)) {
        auto made = std::make_shared<Label>(frame);
        made->setText(text);
        made->setFont(font);
        m_window->addSubview(made);
        return made;
    }
    // Keeps just the strings of the renderer's report, so a test can compare them in one go.
    std::vector<std::string> cutTexts() {
        std::vector<std::string> texts;
        for (const auto& cut : ViewRenderer::cutTexts(*m_window)) texts.push_back(cut.text);
        return texts;
    }
};

TEST_F(TextFitTest, TheSystemFontSetsTextInThePhonesWidths) {
    // Advance widths in thousandths of the size from the phone font's published metrics: D o c u m e n t s
    // and, bold, R e c e i p t s.
    const double documents = (722 + 556 + 500 + 556 + 833 + 556 + 556 + 278 + 500) / 1000.0;
    const double receipts = (722 + 556 + 556 + 556 + 278 + 611 + 333 + 556) / 1000.0;
    // The sums come to 5.057 and 4.168 times the font size, about 86.0 points at 17 and 54.2 at
    // 13. The limits of 1e4 leave so much room that the text doesn't wrap.
    EXPECT_NEAR(Font::systemFont(17).sizeOfText("Documents", { 1e4, 1e4 }).width, 17 * documents, 0.2);
    EXPECT_NEAR(Font::boldSystemFont(13).sizeOfText("Receipts", { 1e4, 1e4 }).width, 13 * receipts, 0.2);
    // Symbols the font lacks still draw (from the fallback), with a width.
    EXPECT_GT(Font::systemFont(17).sizeOfText("\u2713", { 1e4, 1e4 }).width, 5);
}

TEST_F(TextFitTest, TheRendererReportsEachTextDrawnShorterThanItIs) {
    m_window->setBackgroundColor(Color::white());
    label("Fits", { 0, 0, 100, 21 });
    auto cut = label("Enter title for the document.", { 0, 30, 120, 21 });
    auto wide = label("Clipped past its rect", { 0, 60, 60, 21 });
    // A text that is clipped counts as cut just like one that is shortened.
    wide->setLineBreakMode(LineBreakMode::Clip);
    auto lines = label("Three lines of words do not fit into one line of height", { 0, 90, 120, 21 });
    // Zero sets no limit on the number of lines, so it is the height of 21 points that cuts this
    // text.
    lines->setNumberOfLines(0);
    // A label that pokes out of a clipping box is cut by the box; one wholly outside it is not seen.
    auto box = std::make_shared<View>(Rect(0, 150, 100, 30));
    box->setClipsToBounds(true);
    m_window->addSubview(box);
    // The box is 100 wide and the label starts at 60, so 40 points are left for the text to show
    // in.
    auto poking = std::make_shared<Label>(Rect(60, 0, 100, 21));
    poking->setText("Poking out");
    box->addSubview(poking);
    auto away = std::make_shared<Label>(Rect(200, 0, 150, 21));
    away->setText("Scrolled away");
    box->addSubview(away);
    auto shadowed = label("Shadowed and cut short", { 0, 200, 80, 21 });
    shadowed->setShadowColor(Color::black());

    auto report = ViewRenderer::cutTexts(*m_window);
    std::map<std::string, DrawingContext::DrawnText> byText;
    // The map holds one entry per text and would hide a repeated one, so the count below is taken
    // from the report itself.
    for (const auto& item : report) byText[item.text] = item;
    std::string reported;
    for (const auto& item : report) reported += " \"" + item.text + "\"";
    // The five are the title, the clipped text, the three lines, the text poking out and the
    // shadowed one. "Fits" and "Scrolled away" stay out of it.
    EXPECT_EQ(report.size(), 5u) << "once each, the shadow's drawing aside:" << reported;
    ASSERT_TRUE(byText.count("Enter title for the document."));
    EXPECT_EQ(byText["Enter title for the document."].view, cut.get());
    // The label is 120 wide: what was drawn fits into it, and the full text would have needed
    // more.
    EXPECT_LE(byText["Enter title for the document."].drawnWidth, 120);
    EXPECT_GT(byText["Enter title for the document."].neededWidth, 120);
    for (const char* text : { "Clipped past its rect", "Three lines of words do not fit into one line of height",
                              "Poking out", "Shadowed and cut short" })
        EXPECT_TRUE(byText.count(text)) << text;
}

// A test outside the program reads the view report: on a view's line the part of it seen, its role, its
// depth and the texts it drew cut; on the lines after it each text it drew, with its glyphs' place, colour and font.
TEST_F(TextFitTest, TheViewReportCarriesTheTextsEachViewDrewWithTheirPlaceAndColour) {
    label("Fits", { 0, 0, 100, 21 });
    label("Enter title for the document.", { 0, 30, 120, 21 });
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{ "Whiteboard", "Documents" });
    // Two segments share 60 points, 30 each, too few for either title, so both are reported as
    // cut.
    segments->setFrame({ 0, 60, 60, 30 });
    m_window->addSubview(segments);
    auto box = std::make_shared<View>(Rect(0, 100, 70, 20));
    box->setClipsToBounds(true);
    auto grey = label("Grey", { 10, 5, 100, 21 }, Font::boldSystemFont(20));
    grey->setTextColor(Color::white(0.5, 0.5));
    m_window->addSubview(box);
    // Moves the label out of the window, where label() put it, and into the box that clips it.
    box->addSubview(grey);
    std::vector<DrawingContext::DrawnText> texts;
    // Rendering fills the list of drawn texts that the report needs, so it comes first. Both calls
    // take the scale of 2, and the report's places are in pixels: a label of 100 by 21 points
    // reads 200 by 42.
    ViewRenderer::render(*m_window, 2, &texts);
    std::istringstream report(ViewReport::describe(*m_window, 2, texts));
    std::string line;
    std::vector<std::string> views, drawn;
    while (std::getline(report, line)) {
        if (line.starts_with("text\t")) {
            drawn.push_back(line);
            continue;
        }
        // Keeps the lines of labels and segments and leaves out the others, such as the box's.
        // What stands before the first tab is dropped and not compared.
        if (line.find("Label") != std::string::npos || line.find("Segment") != std::string::npos)
            views.push_back(line.substr(line.find('\t')));
    }
    // The grey label shows how the seen part is found. Its frame starts at (10, 105) in the
    // window, and the box, which ends at (70, 120), leaves 60 by 15 points of it, or "20 210 120
    // 30" in pixels. The depth is 0 for views placed right in the window and 1 for those inside
    // the control or the box.
    EXPECT_EQ(views, (std::vector<std::string>{
                         "\t1\tLabel\t\tFits\t0 0 200 42\t-\t0",
                         "\t1\tLabel\t\tEnter title for the document.\t0 60 240 42\t-\t0\tEnter title for the document.",
                         "\t1\tSegmentedControl\t\t\t0 120 120 60\tcontrol\t0",
                         "\t1\tSegment\t\tWhiteboard\t0 120 60 60\t-\t1\tWhiteboard",
                         "\t1\tSegment\t\tDocuments\t60 120 60 60\t-\t1\tDocuments",
                         "\t1\tLabel\t\tGrey\t20 210 120 30\t-\t1" }));
    // The glyphs of "Fits" (17 points, black) stand inside its label, those of "Grey" inside the part of its
    // label the box leaves seen, in half-clear grey.
    ASSERT_EQ(drawn.size(), 5u);
    // Picks one field of a tab-separated line, counting from zero. Field 0 is the word "text";
    // after it come the glyphs' place in 1, the colour in 2, the font's size and bold mark in 3
    // and the text itself in 5.
    auto field = [](const std::string& line, int index) {
        std::istringstream in(line);
        std::string part;
        for (int i = 0; i <= index; ++i) std::getline(in, part, '\t');
        return part;
    };
    EXPECT_EQ(field(drawn[0], 5), "Fits");
    EXPECT_EQ(field(drawn[0], 4), "1") << "nothing lies over it";
    EXPECT_EQ(field(drawn[0], 2), "0 0 0 1.000");
    EXPECT_EQ(field(drawn[0], 3), "17 0");
    // Half of 255 is 127.5, reported as 128, and the alpha of 0.5 keeps its own column.
    EXPECT_EQ(field(drawn[4], 2), "128 128 128 0.500");
    EXPECT_EQ(field(drawn[4], 3), "20 1");
    for (const auto& [text, frame] : { std::pair<std::string, Rect>{ drawn[0], { 0, 0, 200, 42 } },
                                       { drawn[4], { 20, 210, 120, 30 } } }) {
        Rect ink;
        std::istringstream(field(text, 1)) >> ink.origin.x >> ink.origin.y >> ink.size.width >> ink.size.height;
        EXPECT_GT(ink.size.width, 10) << text;
        EXPECT_GT(ink.size.height, 10) << text;
        // The intersection equals the ink only if no part of the ink lies outside the frame.
        EXPECT_EQ(ink.intersection(frame), ink) << text;
    }
}

TEST_F(TextFitTest, LabelsButtonsAndSegmentsShrinkToFitDownToTheirFloorBeforeTheyAreCut) {
    auto shrinking = label("Whiteboard and more", { 0, 0, 100, 21 });
    shrinking->setAdjustsFontSizeToFitWidth(true);
    shrinking->setMinimumFontSize(10);
    EXPECT_LT(shrinking->displayedFont().pointSize, 17);
    EXPECT_GE(shrinking->displayedFont().pointSize, 10);
    // Measured in the font it was shrunk to, the text has to fit the label's 100 points.
    EXPECT_LE(shrinking->displayedFont().sizeOfText(shrinking->text(), { 1e4, 1e4 }).width, 100);
    // Too long even at 12 points, so the font stops at its minimum and the text is cut, which puts
    // it in the list below.
    auto floor = label("A title far too long for a label this narrow", { 0, 30, 100, 21 });
    floor->setAdjustsFontSizeToFitWidth(true);
    floor->setMinimumFontSize(12);
    EXPECT_EQ(floor->displayedFont().pointSize, 12);

    auto button = Button::make(Button::Type::Custom, { 0, 60, 70, 30 });
    button->setTitle("View document", Normal);
    button->titleLabel().setAdjustsFontSizeToFitWidth(true);
    button->titleLabel().setMinimumFontSize(8);
    m_window->addSubview(button);

    // Four segments share 300 points, 75 each, and their titles go uncut. The two in the narrow
    // control get 30 each, and both are cut.
    auto segments = std::make_shared<SegmentedControl>(
        std::vector<std::string>{ "Documents", "Receipts", "Biz Cards", "Whiteboard" });
    segments->setFrame({ 0, 100, 300, 30 });
    m_window->addSubview(segments);
    auto narrow = std::make_shared<SegmentedControl>(std::vector<std::string>{ "Whiteboard", "Documents" });
    narrow->setFrame({ 0, 140, 60, 30 });
    m_window->addSubview(narrow);

    // A field's placeholder shrinks as a label does, where the field asks for it.
    for (bool adjusts : { true, false }) {
        auto field = std::make_shared<TextField>(Rect(0, adjusts ? 180 : 210, 170, 22));
        // The placeholders differ by the slash at the end, so the list of cut texts tells which of
        // the two fields was cut.
        field->setPlaceholder(adjusts ? "http://address:port/path" : "http://address:port/path/");
        field->setAdjustsFontSizeToFitWidth(adjusts);
        field->setMinimumFontSize(10);
        m_window->addSubview(field);
    }

    EXPECT_EQ(cutTexts(), (std::vector<std::string>{ floor->text(), "Whiteboard", "Documents",
                                                     "http://address:port/path/" }))
        << "only what stays too long at the smallest size is cut";
}

TEST_F(TextFitTest, TheChosenSegmentIsLitAsAChosenRowIsAndTitlesReadOnEverySegment) {
    auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "");
    cell->setFrame({ 0, 0, 320, 44 });
    // Selected without animation, so the picture shows the row in its final colour.
    cell->setSelected(true, false);
    m_window->addSubview(cell);
    auto control = std::make_shared<SegmentedControl>(std::vector<std::string>{ "Off", "Light", "Adaptive" });
    control->setStyle(SegmentedControl::Style::Bar);
    control->setTintColor(Color::gray());
    control->setFrame({ 10, 100, 300, 30 });
    control->setSelectedSegmentIndex(2);
    m_window->addSubview(control);
    auto image = ViewRenderer::render(*m_window, 1);
    // The three samples keep clear of the titles. The segments are 100 wide, so x 212 is just
    // inside the third and x 15 just inside the first. Row and segments are read at much the same
    // share of their height, 5 of 44 and 4 of 30 points, so a ground shaded from top to bottom
    // would still compare fairly.
    const Color chosenRow = pixel(*image, { 300, 5 });
    const Color chosen = pixel(*image, { 212, 104 });
    const Color other = pixel(*image, { 15, 104 });
    EXPECT_NEAR(chosen.red, chosenRow.red, 0.02);
    EXPECT_NEAR(chosen.green, chosenRow.green, 0.02);
    EXPECT_NEAR(chosen.blue, chosenRow.blue, 0.02);
    EXPECT_GT(chosen.luminance(), other.luminance() * 0.9) << "the choice is not the dimmed one";
    // 4.5 is the least contrast the guidelines ask for text of ordinary size.
    for (const Color& ground : { chosen, other }) EXPECT_GE(contrast(Color::white(), ground), 4.5);
}

TEST_F(TextFitTest, ACheckMarkShowsOnTheRowsOwnGround) {
    m_window->setBackgroundColor(Color::darkGray());
    auto dark = std::make_shared<TableViewCell>(TableViewCell::Style::Value1, "");
    dark->setFrame({ 0, 0, 320, 44 });
    // A clear row lets the window's dark grey through, and the mark has to show against that.
    dark->setBackgroundColor(Color::clear());
    dark->textLabel()->setTextColor(Color::white());
    dark->setAccessoryType(TableViewCell::AccessoryType::Checkmark);
    auto light = std::make_shared<TableViewCell>(TableViewCell::Style::Value1, "");
    light->setFrame({ 0, 50, 320, 44 });
    light->setAccessoryType(TableViewCell::AccessoryType::Checkmark);
    m_window->addSubview(dark);
    m_window->addSubview(light);
    auto image = ViewRenderer::render(*m_window, 2);
    // The mark's stroke passes through its elbow, 17 points in from the accessory's left edge.
    auto strongest = [&](double top, const Color& ground) {
        // Starts at 1, the contrast of a colour with itself, and keeps the best pixel found where
        // the mark is drawn. Half-point steps visit each pixel of that area at a scale of 2. The
        // best one counts because the smoothed edges of a stroke are paler than its middle.
        double best = 1;
        for (double x = 285; x < 310; x += 0.5)
            for (double y = top + 14; y < top + 30; y += 0.5)
                best = std::max(best, contrast(pixel(*image, { x, y }), ground));
        return best;
    };
    EXPECT_GE(strongest(0, Color::darkGray()), 3) << "on the dark ground";
    EXPECT_GE(strongest(50, Color::white()), 3) << "on a white row";
}

TEST_F(TextFitTest, WhileAFieldIsEditedTheKeysPlaceIsAPanelThatSaysWhereTypingGoes) {
    auto field = std::make_shared<TextField>(Rect(10, 40, 300, 30));
    m_window->addSubview(field);
    auto before = ViewRenderer::render(*m_window, 1);
    ASSERT_TRUE(field->becomeFirstResponder());
    auto editing = ViewRenderer::render(*m_window, 1);
    // This point lies in the keys' place, which starts at 352, and left of the columns searched
    // for text below.
    const Color ground = pixel(*editing, { 5, 560 });
    EXPECT_GT(ground.luminance(), 0.5) << "never a black hole: " << ground.description();
    EXPECT_EQ(ground.alpha, 1);
    int ink = 0;
    // Scans one row of pixels at 460, halfway down the 216 points of the panel, and counts those
    // that stand out from its ground.
    for (double x = 10; x < 310; x += 1)
        if (contrast(pixel(*editing, { x, 568 - 108 }), ground) > 3) ++ink;
    EXPECT_GT(ink, 20) << "one line of text across the middle of the panel";
    EXPECT_TRUE(cutTexts().empty());
    // The window has no background colour here, so a place where nothing is drawn stays fully
    // clear.
    EXPECT_EQ(pixel(*before, { 5, 560 }).alpha, 0) << "nothing there before the field edits";

    field->resignFirstResponder();
    EXPECT_EQ(pixel(*ViewRenderer::render(*m_window, 1), { 5, 560 }).alpha, 0);
}

}  // namespace
}  // namespace platform

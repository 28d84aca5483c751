/*
 * Checks how a form screen turns its sections into a table: the paths and links given to rows, the
 * headers and footers with their sizes, and the picture behind it all. Content goes in through
 * show(), and the table is then asked directly or through the screen's own table callbacks.
 * Headers are also measured on their own, without a table, and once more after the table has been
 * widened. The background depends on the current device profile, which the fixture puts back after
 * each test.
 */
#include <gtest/gtest.h>

#include "platform/ui/BundleImage.h"
#include "platform/ui/ImageView.h"
#include "tests/ui/forms/FormFixture.h"
#include "ui/forms/BackgroundImage.h"
#include "ui/forms/ButtonHeader.h"
#include "ui/forms/HeaderWithLabel.h"
#include "ui/forms/LabelCell.h"

namespace folivan {
namespace {

using namespace platform;

class TableControllerTest : public testing::FormFixture {};

TEST_F(TableControllerTest, SectionsGiveTheirRowsPathsTableAndScreen) {
    std::vector<std::shared_ptr<LabelCell>> rows;
    for (int i = 0; i < 5; ++i) rows.push_back(LabelCell::cellWithLabel("Row " + std::to_string(i), i));
    show([&] {
        return TableController::Sections{ TableSection::sectionWithRows({ rows[0], rows[1], rows[2] }),
                                          TableSection::sectionWithRows({ rows[3], rows[4] }) };
    });
    // Paths are section first, then row: rows[3] is the first row of the second section, so it
    // gets { 1, 0 }, and rows[4] follows with { 1, 1 }.
    EXPECT_EQ(rows[3]->path(), (IndexPath{ 1, 0 }));
    EXPECT_EQ(rows[4]->path(), (IndexPath{ 1, 1 }));
    EXPECT_EQ(rows[4]->table(), m_screen->table());
    EXPECT_EQ(rows[4]->parentController().get(), static_cast<TableControllerProtocol*>(m_screen.get()));
    auto& second = m_screen->tableSections()[1];
    EXPECT_EQ(second->sectionIndex(), 1);
    EXPECT_EQ(second->objectAtIndex(1), rows[4]);
    // The section has two rows, so 0 and 1 are the valid indexes; one step beyond either end gives
    // nullptr.
    EXPECT_EQ(second->objectAtIndex(-1), nullptr);
    EXPECT_EQ(second->objectAtIndex(2), nullptr);
    EXPECT_NE(m_window->findView("Row 4"), nullptr);
    EXPECT_EQ(m_screen->table()->separatorStyle(), TableView::SeparatorStyle::SingleLineEtched);
    EXPECT_EQ(m_navigation->navigationBar().barStyle(), BarStyle::Black);
}

TEST_F(TableControllerTest, HeadersMeasureTheirTitles) {
    auto none = TableHeader::headerWithTitle(std::nullopt);
    auto titled = TableHeader::headerWithTitle("Upload settings");
    auto labelled = HeaderWithLabel::headerWithTitle("WebDAV");
    auto unlabelled = HeaderWithLabel::headerWithTitle(std::nullopt);
    unlabelled->setFontSize(30);
    EXPECT_EQ(none->height(), 0);
    EXPECT_EQ(none->view()->frame().height(), 0);
    // The expected height is worked out from the font, not written down: the title measured in
    // bold 17 within 280 by 640 points, plus 11. The view starts at 20 and is 300 wide, which
    // fills the phone's 320.
    double line = Font::boldSystemFont(17).sizeOfText("Upload settings", { 280, 640 }).height;
    EXPECT_DOUBLE_EQ(titled->height(), line + 11);
    EXPECT_EQ(titled->view()->frame(), (Rect{ 20, 0, 300, line + 11 }));
    EXPECT_EQ(labelled->height(), 28);
    EXPECT_EQ(unlabelled->height(), 0) << "no title, no height, whatever the font size";
    auto button = ButtonHeader::buttonWithBackground(BundleImage::named("fv-icon"), "Go");
    EXPECT_EQ(button->height(), 48);
    // The same title without a background picture gives no height at all, so the 48 above depends
    // on the picture.
    EXPECT_EQ(ButtonHeader::buttonWithBackground(nullptr, "Go")->height(), 0);
}

// Laid out for the phone's 320 points, headers widen with a wider table (turned, a tablet's) so their
// centred titles stay over the rows.
TEST_F(TableControllerTest, HeadersWidenWithTheTable) {
    auto titled = TableSection::sectionWithRows({ LabelCell::cellWithLabel("Row", 0) });
    titled->setHeader(TableHeader::headerWithTitle("OCR"));
    auto labelled = TableSection::sectionWithRows({ LabelCell::cellWithLabel("Other", 1) });
    labelled->setHeader(HeaderWithLabel::headerWithTitle("WebDAV"));
    show([&] { return TableController::Sections{ titled, labelled }; });
    TableView& table = *m_screen->table();
    ASSERT_NE(table.headerView(0), nullptr);
    ASSERT_NE(table.headerView(1), nullptr);
    EXPECT_EQ(table.headerView(0)->frame().width(), 300);
    // The table grows from 320 to 568 points, that is by 248, and header and title each grow by
    // the same amount: 300 becomes 548 and 280 becomes 528.
    table.setFrame({ 0, 0, 568, table.frame().height() });
    table.layoutIfNeeded();
    EXPECT_EQ(table.headerView(0)->frame().width(), 300 + 248) << "a shown header follows the table";
    ASSERT_FALSE(table.headerView(1)->subviews().empty());
    EXPECT_EQ(table.headerView(1)->subviews().front()->frame().width(), 280 + 248) << "and so does its title";
    // Asks the screen for the header again, now that the table is wide; the view has to come back
    // at the current width without waiting for another resize.
    EXPECT_EQ(m_screen->viewForHeader(table, 0)->frame().width(), 300 + 248) << "one made for it starts so";
}

TEST_F(TableControllerTest, TableRequestsComeFromTheSections) {
    auto section = TableSection::sectionWithRows({});
    section->setHeader(HeaderWithLabel::headerWithTitle("Header"));
    section->setFooter(TableHeader::headerWithTitle("Footer"));
    show([&] { return TableController::Sections{ section }; });
    TableView& table = *m_screen->table();
    // A section without rows still counts, and its header and footer are shown all the same.
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.numberOfRows(0), 0);
    EXPECT_EQ(m_screen->titleForHeader(table, 0), std::nullopt) << "header titles show only through the view";
    EXPECT_EQ(m_screen->titleForFooter(table, 0), "Footer");
    EXPECT_NE(m_window->findView("Header"), nullptr);
    EXPECT_NE(m_window->findView("Footer"), nullptr);

    // With an empty function the screen builds no sections. The rebuild reloads the same table, so
    // the reference taken above stays good.
    m_screen->content = {};
    rebuild();
    EXPECT_EQ(table.numberOfSections(), 0);
}

TEST_F(TableControllerTest, BackgroundPictureByDeviceAndOrientation) {
    struct Case {
        DeviceProfile::Idiom idiom;
        InterfaceOrientation orientation;
        const char* image;
    };
    // On a tablet both portrait directions share one picture, and the other orientations tried,
    // Unknown among them, get the landscape one.
    const Case cases[] = {
        { DeviceProfile::Idiom::Tablet, InterfaceOrientation::Portrait, "ipad-bg-portrait@2x" },
        { DeviceProfile::Idiom::Tablet, InterfaceOrientation::PortraitUpsideDown, "ipad-bg-portrait@2x" },
        { DeviceProfile::Idiom::Tablet, InterfaceOrientation::LandscapeLeft, "ipad-bg-landscape@2x" },
        { DeviceProfile::Idiom::Tablet, InterfaceOrientation::Unknown, "ipad-bg-landscape@2x" },
        { DeviceProfile::Idiom::Phone, InterfaceOrientation::LandscapeRight, "background-iphone5" },
    };
    for (const Case& c : cases) {
        // Sets the given idiom, the tablet's too, and leaves the screen at 320 by 568, so the
        // change of picture comes from the idiom and not from the size.
        usePhone(c.idiom);
        EXPECT_EQ(kes_background_image_for_orientation(c.orientation), BundleImage::named(c.image))
            << c.image;
        // If the picture were missing, both sides of the comparison above could be null and still
        // match; this rules that out.
        EXPECT_NE(BundleImage::named(c.image), nullptr);
    }
}

TEST_F(TableControllerTest, TheTableShowsTheBackgroundUnlessTheScreenSaysNo) {
    show([] { return TableController::Sections{}; });
    auto* background = dynamic_cast<ImageView*>(m_screen->table()->backgroundView().get());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->image(), BundleImage::named("background-iphone5"));

    auto plain = std::make_shared<testing::FormScreen>();
    plain->setNoBackgroundImage(true);
    auto own = std::make_shared<View>();
    // Called for its effect, not its result: the screen is never put in the window, so its view
    // has to be loaded here before the table is used.
    plain->view();
    plain->table()->setBackgroundView(own);
    // An explicit update and a rotation are both tried, and neither may replace the view the
    // screen set for itself.
    plain->updateBackground();
    plain->didRotateFromInterfaceOrientation(InterfaceOrientation::Portrait);
    EXPECT_EQ(plain->table()->backgroundView(), own);
}

}  // namespace
}  // namespace folivan

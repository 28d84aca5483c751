// The category picker as the library's neighbours push it: every category but Autodetect, the
// delegate's ticked, a tap handing over the category and going back.
#include <gtest/gtest.h>

#include <algorithm>

#include "capture/CategoryMenuController.h"
#include "capture/CategoryMenuProtocol.h"
#include "platform/ui/NavigationController.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "tests/library/GridFixture.h"
#include "tests/support/TextContrast.h"
#include "ui/forms/CheckMarkCell.h"

namespace folivan::testing {
namespace {

// Plays the picker's delegate and records what reaches it. A test sets current, which preset()
// hands back as the category to tick; chosen collects the uuids passed to setPreset, in order of
// arrival. A tap leaves current as it was, so the two directions are checked apart.
class Chooser : public CategoryMenuProtocol {
public:
    std::shared_ptr<PresetBase> preset() override { return current; }
    void setPreset(std::shared_ptr<PresetBase> preset) override { chosen.push_back(preset->uuid()); }
    std::shared_ptr<PresetBase> current;
    std::vector<std::string> chosen;
};

class CategoryPickerTest : public GridFixture {
protected:
    // Pushes the picker over a plain root controller, so that going back has somewhere to land.
    // The delegate is set before the push, since the table is built when the view loads and its
    // tick depends on the delegate's category. Another call replaces both controllers, which lets
    // one test go through several categories.
    void show() {
        m_picker = std::make_shared<CategoryMenuController>();
        m_picker->setDelegate(m_chooser);
        m_navigation =
            std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        m_window->setRootViewController(m_navigation);
        settle();
        m_navigation->pushViewController(m_picker, false);
        settle();
    }
    // Lets go of the navigation stack and the picker first; the base fixture's own TearDown comes
    // last.
    void TearDown() override {
        m_navigation.reset();
        m_picker.reset();
        GridFixture::TearDown();
    }
    // Reads the first section alone. A row of another class comes out of the cast as null, and
    // callers use the cells without a check, so the rows must be CheckMarkCells.
    std::vector<std::shared_ptr<CheckMarkCell>> rows() const {
        std::vector<std::shared_ptr<CheckMarkCell>> found;
        for (const auto& row : m_picker->tableSections().at(0)->rows())
            found.push_back(std::dynamic_pointer_cast<CheckMarkCell>(row));
        return found;
    }
    // The tags come in row order, so one comparison tells both how many ticks there are and where
    // they stand.
    std::vector<int> ticked() const {
        std::vector<int> tags;
        for (const auto& row : rows())
            if (row->value()) tags.push_back(row->tag());
        return tags;
    }

    std::shared_ptr<Chooser> m_chooser{ std::make_shared<Chooser>() };
    std::shared_ptr<CategoryMenuController> m_picker;
    std::shared_ptr<platform::NavigationController> m_navigation;
};

TEST_F(CategoryPickerTest, FiveCategoriesTaggedOneToFiveAndOnlyARealCategoryTicked) {
    auto& presets = PresetManager::instance();
    struct Case {
        std::shared_ptr<PresetBase> current;
        std::vector<int> ticked;
    };
    // No category at all and preset 0, which has no row here, must both leave the list without a
    // tick; preset 3 must tick the row tagged 3 and no other.
    for (const Case& c :
         { Case{ nullptr, {} }, Case{ presets.presetAt(0), {} }, Case{ presets.presetAt(3), { 3 } } }) {
        m_chooser->current = c.current;
        show();
        EXPECT_EQ(m_picker->title(), "Select Category");
        EXPECT_EQ(m_picker->contentSizeForViewInPopover(), (platform::Size{ 320, 243 }));
        auto shown = rows();
        ASSERT_EQ(shown.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            // Rows count from 0 but presets from 1, because preset 0 is left out: row 0 has tag 1
            // and the plural name of preset 1.
            EXPECT_EQ(shown[i]->tag(), i + 1);
            EXPECT_EQ(shown[i]->label(), presets.presetAt(i + 1)->pluralName());
        }
        EXPECT_EQ(ticked(), c.ticked);
    }
}

TEST_F(CategoryPickerTest, TheTickedRowStillHandsOverItsCategoryAndGoesBack) {
    auto& presets = PresetManager::instance();
    m_chooser->current = presets.presetAt(2);
    show();
    // Row 1 belongs to preset 2, the current category, so the tap below lands on a row that is
    // ticked already.
    auto row = rows().at(1);
    ASSERT_TRUE(row->value());
    m_picker->didSelectRow(*m_picker->table(), platform::IndexPath::forRow(1, 0));
    settle();
    EXPECT_EQ(m_chooser->chosen, std::vector<std::string>{ presets.presetAt(2)->uuid() });
    // The one controller left is the root: the picker has been popped.
    EXPECT_EQ(m_navigation->viewControllers().size(), 1u);
}

TEST_F(CategoryPickerTest, EachBuildOfTheTableAndEachTappedRowAreLogged) {
    show();
    const auto lines = platform::ConsoleCapture::lines();
    EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("] buildTableContents done") != std::string::npos;
                            }),
              2)
        << "built when the view loads and again when it appears";
    // The label is copied before the tap, which sends the picker away.
    const std::string label = rows().at(2)->label();
    m_picker->didSelectRow(*m_picker->table(), platform::IndexPath::forRow(2, 0));
    settle();
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("] cell " + label + " click"));
}

// Writes category_picker.png into the test's working folder. The picture shows the bar's title over the
// five categories, one under the other, each reading against its row, and the tick beside the current
// category's row alone.
TEST_F(CategoryPickerTest, PictureOfThePicker) {
    auto& presets = PresetManager::instance();
    m_chooser->current = presets.presetAt(2);
    show();
    writePicture(*m_window, "category_picker.png");
    ReadScreen screen = readScreen(*m_window);
    const ReadText* title = screen.find("Select Category");
    ASSERT_TRUE(title && title->contrast) << "no title in the bar";
    EXPECT_GE(*title->contrast, title->needed);
    double above = title->ink.maxY();
    for (int i = 1; i <= 5; ++i) {
        const std::string name = presets.presetAt(i)->pluralName();
        const ReadText* row = screen.find(name);
        ASSERT_TRUE(row && row->contrast) << name << " is not seen";
        EXPECT_GE(*row->contrast, row->needed) << name;
        EXPECT_GT(row->ink.minY(), above) << name << " is not under the row before it";
        above = row->ink.maxY();
        // The tick stands at the row's right end, on the line of its name.
        const double width = screen.picture.width();
        // Covers the right fifth of the picture less 4 points at the edge, and 6 points above and
        // below the name. In a picture 320 wide that is x 256 to 316.
        const platform::Rect end(width * 0.8, row->ink.minY() - 6, width * 0.2 - 4, row->ink.size.height + 12);
        EXPECT_EQ(pixelsStandingOut(screen.picture, end, 3) > 20, i == 2) << name;
    }
}

}  // namespace
}  // namespace folivan::testing

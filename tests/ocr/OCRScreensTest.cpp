// The language picker and the result screen in a phone-sized window: the rows and their tags, the tap
// that picks a language, the text shown and the export button; each writes a picture of itself into the
// test's working folder (the build folder's tests/ocr) for people to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/SendMenu.h"
#include "ocr/OCRLanguageViewController.h"
#include "ocr/OCRResultViewController.h"
#include "ocr/TessLanguage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/PngCodec.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/ocr/OCRFixture.h"
#include "ui/forms/CheckMarkCell.h"

namespace folivan::testing {
namespace {

using namespace platform;

class Chooser : public OCRLanguageViewDelegateProtocol {
public:
    std::optional<std::string> ocrLanguage() override { return current; }
    void setOcrLanguage(const std::optional<std::string>& code) override { picked.push_back(code); }
    std::optional<std::string> current;
    std::vector<std::optional<std::string>> picked;
};

class OCRScreensTest : public OCRFixture {
protected:
    void SetUp() override {
        OCRFixture::SetUp();
        // Only an address is needed: the list offers downloads when there is a server to ask.
        configure("ocr_language_server", "http://127.0.0.1:9/languages");
        m_savedProfile = DeviceProfile::current();
        DeviceProfile profile = m_savedProfile;
        profile.idiom = DeviceProfile::Idiom::Phone;
        profile.screenSize = std::pair{ 320.0, 568.0 };
        DeviceProfile::setCurrent(profile);
        m_window = std::make_shared<Window>(Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_finger = std::make_unique<TouchInjector>(*m_window);
        m_root = std::make_shared<ViewController>();
        m_root->setTitle("Details");
        m_navigation = std::make_shared<NavigationController>(m_root);
        m_window->setRootViewController(m_navigation);
        settle();
    }
    void TearDown() override {
        m_window->setRootViewController(nullptr);
        settle();
        m_list.reset();
        m_navigation.reset();
        m_root.reset();
        m_finger.reset();
        m_window.reset();
        DeviceProfile::setCurrent(m_savedProfile);
        OCRFixture::TearDown();
    }
    static void settle() {
        RunLoop::main().runUntil([] { return Animation::runningCount() == 0; }, 10);
        RunLoop::main().runFor(0.01);
    }
    void showList(std::optional<std::string> current) {
        m_list = std::make_shared<OCRLanguageViewController>();
        m_list->setDelegate(m_chooser);
        m_list->setCurrentLanguage(std::move(current));
        m_navigation->pushViewController(m_list, false);
        settle();
    }
    std::shared_ptr<CheckMarkCell> row(int section, int index) const {
        return std::static_pointer_cast<CheckMarkCell>(m_list->tableSections()[section]->rows()[index]);
    }
    void tap(const std::string& label) {
        auto view = m_window->findView(label);
        ASSERT_TRUE(view) << label;
        m_finger->tap(
            view->convertPoint({ view->bounds().width() / 2, view->bounds().height() / 2 }, nullptr));
        settle();
    }
    void writePicture(const std::string& name) {
        std::string path = (std::filesystem::current_path() / name).string();
        ASSERT_TRUE(ViewRenderer::writePNG(*m_window, path, 2.0));
        auto picture = PngCodec::decodeFile(path);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->bitmap().width(), 640);
    }

    DeviceProfile m_savedProfile;
    std::shared_ptr<Window> m_window;
    std::unique_ptr<TouchInjector> m_finger;
    std::shared_ptr<ViewController> m_root;
    std::shared_ptr<NavigationController> m_navigation;
    std::shared_ptr<OCRLanguageViewController> m_list;
    std::shared_ptr<Chooser> m_chooser{ std::make_shared<Chooser>() };
};

TEST_F(OCRScreensTest, WithNothingInstalledEveryLanguageIsDownloadable) {
    showList(std::nullopt);
    ASSERT_EQ(m_list->tableSections().size(), 1u);
    ASSERT_EQ(m_list->tableSections()[0]->rows().size(), 36u);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(row(0, i)->tag(), i);
        EXPECT_FALSE(row(0, i)->value());
    }
    EXPECT_EQ(row(0, 0)->label(), "Bulgarian");
    EXPECT_EQ(m_list->langList().size(), 36u);
    EXPECT_NE(m_window->findView("Downloadable"), nullptr);
    EXPECT_EQ(m_window->findView("Installed"), nullptr);
    EXPECT_EQ(m_list->contentSizeForViewInPopover(), (Size{ 320, 243 }));
}

TEST_F(OCRScreensTest, InstalledLanguagesComeFirstAndATapPicksOneAndCloses) {
    installEnglishAs("eng");
    installEnglishAs("deu");
    showList("German");
    ASSERT_EQ(m_list->tableSections().size(), 2u);
    EXPECT_EQ(row(0, 0)->label(), "English");
    EXPECT_EQ(row(0, 1)->label(), "German");
    EXPECT_EQ(row(0, 1)->tag(), 1);
    EXPECT_TRUE(row(0, 1)->value());
    EXPECT_FALSE(row(0, 0)->value());
    EXPECT_EQ(row(1, 0)->tag(), 2);
    writePicture("ocr-language-picker.png");

    tap("Bulgarian");
    EXPECT_EQ(m_chooser->picked, (std::vector<std::optional<std::string>>{ "bul" }));
    EXPECT_EQ(m_navigation->topViewController(), m_root);
}

TEST_F(OCRScreensTest, TheListIsBuiltAnewEachTimeItShows) {
    showList("Multiple");
    for (const auto& section : m_list->tableSections())
        for (const auto& entry : section->rows())
            EXPECT_FALSE(std::static_pointer_cast<CheckMarkCell>(entry)->value());
    m_navigation->popViewController(false);
    settle();
    installEnglishAs("fra");
    m_navigation->pushViewController(m_list, false);
    settle();
    ASSERT_EQ(m_list->tableSections().size(), 2u);
    EXPECT_EQ(row(0, 0)->label(), "French");
    EXPECT_EQ(m_list->langList().front(), "fra");
}

// The first row of the text view, in pixels of the window drawn at scale 2, with any dark pixel.
int firstInkRow(Window& window, View& view) {
    auto picture = ViewRenderer::render(window, 2.0);
    const Bitmap& bitmap = picture->bitmap();
    Rect frame = view.convertRect(view.bounds(), nullptr);
    for (int y = int(frame.minY() * 2); y < int(frame.maxY() * 2) && y < bitmap.height(); ++y)
        for (int x = int(frame.minX() * 2); x < int(frame.maxX() * 2); ++x)
            if (bitmap.row(y)[4 * x] < 128) return y - int(frame.minY() * 2);
    return -1;
}

TEST_F(OCRScreensTest, TheResultScreenShowsTheTextAndOpensTheExportMenu) {
    // A document's text as the details screen joins it: paragraphs of wrapped lines, blank lines between.
    std::string text;
    for (int paragraph = 1; paragraph <= 200; ++paragraph) {
        for (int line = 0; line < 8; ++line) text += "Client signature required before the delivery date ";
        text += "of paragraph " + std::to_string(paragraph) + ".\n\n";
    }
    for (const std::string& shown : { text, std::string() }) {
        auto result = std::make_shared<OCRResultViewController>();
        result->setOcrText(shown);
        result->setDocumentUUID("DOC-UUID");
        auto modal = std::make_shared<NavigationController>(result);
        m_root->presentViewController(modal, false);
        settle();
        EXPECT_EQ(result->title(), "OCR Text");
        ASSERT_TRUE(result->textView());
        EXPECT_EQ(result->textView()->text(), shown);
        if (!shown.empty()) {
            EXPECT_GT(result->textView()->contentSize().height, result->textView()->bounds().height());
            // The first line is at the top, not screens down.
            int firstRow = firstInkRow(*m_window, *result->textView());
            EXPECT_GE(firstRow, 0);
            EXPECT_LT(firstRow, 2 * 20);
            writePicture("ocr-result-screen.png");
        }

        tap("Action");
        auto* menuNavigation = dynamic_cast<NavigationController*>(result->presentedViewController());
        ASSERT_NE(menuNavigation, nullptr);
        EXPECT_EQ(menuNavigation->modalPresentationStyle(),
                  ViewController::ModalPresentationStyle::FormSheet);
        auto menu = std::dynamic_pointer_cast<SendMenu>(menuNavigation->topViewController());
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->ocrText(), shown);
        EXPECT_EQ(menu->documentUUID(), "DOC-UUID");
        EXPECT_EQ(menu->parentButton(), result->openInButton());
        result->dismissViewController(false);
        settle();

        tap("Close");
        EXPECT_EQ(m_root->presentedViewController(), nullptr);
    }
}

TEST_F(OCRScreensTest, WithoutALanguageServerNothingIsOfferedForDownload) {
    configure("ocr_language_server", "");
    installEnglishAs("eng");
    showList(std::nullopt);
    ASSERT_EQ(m_list->tableSections().size(), 1u);
    EXPECT_EQ(m_list->langList(), std::vector<std::string>{ "eng" });
    EXPECT_EQ(m_window->findView("Downloadable"), nullptr);
}

TEST_F(OCRScreensTest, ALanguageFileThatDoesNotLoadIsListedApartAndCanBeRemoved) {
    installEnglishAs("eng");
    installFile("deu", "<html><body>Not found</body></html>");
    showList(std::nullopt);
    ASSERT_EQ(m_list->tableSections().size(), 3u);
    EXPECT_EQ(row(0, 0)->label(), "English");
    ASSERT_EQ(m_list->tableSections()[2]->rows().size(), 1u);
    EXPECT_EQ(row(2, 0)->label(), "German");
    EXPECT_EQ(m_list->tableSections()[2]->header()->title(), "Cannot be loaded (tap to remove)");

    m_list->removeClicked(*row(2, 0));
    settle();
    EXPECT_TRUE(m_chooser->picked.empty()) << "a file that does not load is not picked";
    ASSERT_NE(m_window->findView("The language file of German cannot be loaded. Remove it?"), nullptr);
    tap("Remove");
    EXPECT_FALSE(std::filesystem::exists(TessLanguage::pathForLanguage("deu")));
    ASSERT_EQ(m_list->tableSections().size(), 2u);
    EXPECT_EQ(m_list->tableSections()[1]->rows().size(), 35u);
    EXPECT_TRUE(std::filesystem::exists(TessLanguage::pathForLanguage("eng")));
}

}  // namespace
}  // namespace folivan::testing

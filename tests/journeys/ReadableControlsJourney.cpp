// The controls a person reads most closely, read in the window as it shows them: the mail composer's
// "Send" and "Cancel" stand out from their buttons, and on the camera turned on its side the buttons stay
// on their side bar and the flash button keeps clear of the page count.
#include <algorithm>

#include "tests/journeys/ExportMenuJourney.h"
#include "tests/journeys/Legibility.h"

namespace folivan::testing {
namespace {

class ReadableControlsJourney : public ExportMenuJourney {
protected:
    // The report and the window's picture of one moment: the report the same before and after the picture.
    std::pair<ShownViews, platform::Bitmap> moment() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            std::string before = describe(views());
            platform::Bitmap picture = desktop().picture();
            ShownViews after = views();
            if (describe(after) == before && !picture.isNull()) return { after, picture };
        }
        return {};
    }
    static std::string describe(const ShownViews& shown) {
        std::string text;
        for (const auto& view : shown.all())
            text += platform::stringFromRect(view.frame) + view.type + view.label + view.text + "\n";
        return text;
    }
    static bool inside(const platform::Rect& inner, const platform::Rect& outer) {
        return inner.intersection(outer) == inner;
    }
};

TEST_F(ReadableControlsJourney, TheComposersSendAndCancelStandOutFromTheirButtons) {
    ASSERT_NO_FATAL_FAILURE(openExportMenu());
    ASSERT_TRUE(tap("E-Mail as PDF"));
    // Send takes taps, and is drawn in its own colour, once the mail has a recipient.
    ASSERT_TRUE(tap("To:"));
    type("anna@example.org");
    desktop().key("Return");
    ASSERT_TRUE(standing("Send"));
    ASSERT_TRUE(standing("Cancel"));
    auto [shown, picture] = moment();
    keepPicture(picture, "composer");
    auto measured = Legibility::contrasts(shown, picture);
    for (const std::string word : { "Send", "Cancel" }) {
        auto found = std::find_if(measured.begin(), measured.end(),
                                  [&](const TextContrast& text) { return text.text == word; });
        ASSERT_NE(found, measured.end()) << "\"" << word << "\" is not seen in its own colour";
        EXPECT_GE(found->ratio, 4.5) << "\"" << word << "\" on its button";
    }
}

TEST_F(ReadableControlsJourney, TurnedTheCamerasButtonsStayOnTheirBarAndClearOfThePageCount) {
    ASSERT_NO_FATAL_FAILURE(launch());
    // A category of its own shows the options button; a page added shows the count of the next one.
    platform::Size size = views().windowSize();
    desktop().drag({ size.width * 0.8, size.height * 0.4 }, { size.width * 0.2, size.height * 0.4 });
    ASSERT_TRUE(standing("Options"));
    ASSERT_TRUE(shootPage());
    ASSERT_TRUE(tap("Add Page"));
    ASSERT_TRUE(waitFor("Page 2"));
    desktop().key("Right", true);
    ASSERT_TRUE(waitUntil([&] {
        platform::Size turned = views().windowSize();
        return turned.width > turned.height && standing("Options", 0.5) && standing("Page 2", 0.5);
    })) << "the camera did not turn";
    auto [shown, picture] = moment();
    keepPicture(picture, "turned");
    auto bars = shown.ofType("GradientBar");
    ASSERT_EQ(bars.size(), 1u);
    const platform::Rect bar = bars.front().seen;
    EXPECT_GT(bar.size.height, bar.size.width) << "the bar stands along the turned screen's side";
    for (const std::string name : { "Documents", "Take photo", "Options" }) {
        auto button = shown.reachable(name);
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(inside(button->frame, bar)) << "\"" << name << "\" at " << platform::stringFromRect(button->frame)
                                                << " reaches past the bar at " << platform::stringFromRect(bar);
    }
    auto flash = shown.ofType("ExpandyButton");
    auto count = shown.named("Page 2");
    ASSERT_EQ(flash.size(), 1u);
    ASSERT_EQ(count.size(), 1u);
    ASSERT_EQ(count.front().texts.size(), 1u);
    const platform::Rect shared = flash.front().frame.intersection(count.front().texts.front().ink);
    EXPECT_TRUE(shared.isEmpty()) << "the flash button at " << platform::stringFromRect(flash.front().frame)
                                  << " lies over \"Page 2\"";
    EXPECT_EQ(Legibility::misplacedControls(shown), std::vector<std::string>{});
}

}  // namespace
}  // namespace folivan::testing

/*
 * Builds a form with two sections of switches, a segmented control, text fields and a navigation
 * row, draws the whole window into a PNG and reads the file back. The checks cover the picture's
 * size, two of the texts in the view tree and the hiding of the password; how the form looks is
 * left to the eye.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/graphics/PngCodec.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/ui/forms/FormFixture.h"
#include "ui/forms/HeaderWithLabel.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/OnOffSwitchCell.h"
#include "ui/forms/SegmentedCell.h"
#include "ui/forms/TextFieldRow.h"

namespace folivan {
namespace {

using namespace platform;

class SettingsPictureTest : public testing::FormFixture {};

// Draws a small settings form for people to look at: it lands as "forms-settings-screen.png" in the
// test's working folder (the build folder's tests/ui/forms).
TEST_F(SettingsPictureTest, AFormScreenLooksLikeASettingsScreen) {
    show([] {
        auto capture = TableSection::sectionWithRows({});
        capture->setHeader(HeaderWithLabel::headerWithTitle("Capture"));
        auto autoShoot = OnOffSwitchCell::cellWithLabel("Automatic shooting");
        autoShoot->setIsOn(true);
        auto colour = SegmentedCell::cellWithLabel("Colour", { "Colour", "Grey", "B/W" }, std::nullopt);
        capture->setRows({ autoShoot, colour, OnOffSwitchCell::cellWithLabel("Save to iCloud") });
        auto account = TableSection::sectionWithRows({});
        account->setHeader(HeaderWithLabel::headerWithTitle("WebDAV account"));
        auto server = TextFieldRow::rowWithLabel("Server");
        server->setPlaceHolderText("https://");
        auto user = TextFieldRow::rowWithLabel("User");
        user->setValue("anna");
        auto password = TextFieldRow::rowWithLabel("Password");
        password->setSecure(true);
        password->setValue("secret");
        account->setRows(
            { server, user, password, NavigationCell::cellWithImage(std::nullopt, "Folder", 0) });
        return TableController::Sections{ capture, account };
    });
    m_screen->setTitle("Settings");
    std::string path = (std::filesystem::current_path() / "forms-settings-screen.png").string();
    ASSERT_TRUE(ViewRenderer::writePNG(*m_window, path, 2.0));
    // Decoding the file from disk shows that a complete picture was written, beyond the success
    // that writePNG reported.
    auto picture = PngCodec::decodeFile(path);
    ASSERT_TRUE(picture);
    // The window is 320 by 568 points and is drawn at scale 2, which gives 640 by 1136 pixels.
    EXPECT_EQ(picture->bitmap().width(), 640);
    EXPECT_EQ(picture->bitmap().height(), 1136);
    EXPECT_NE(m_window->findView("Automatic shooting"), nullptr);
    EXPECT_NE(m_window->findView("WebDAV account"), nullptr);
    // The secure field holds this text as its value, yet the written description of the view tree
    // must not contain it. The search covers that description, not the pixels of the picture.
    EXPECT_EQ(m_window->describeTree().find("secret"), std::string::npos);
}

}  // namespace
}  // namespace folivan

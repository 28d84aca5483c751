/*
 * Checks two sides of DocumentInteractionController: presenting the menu clears out expired
 * private copies, and a file's type follows from its extension. The backend is static, so a test
 * that replaces it has to put it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/foundation/Sandbox.h"
#include "platform/services/DocumentInteractionController.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

class OpenInTest : public folivan::testing::TestSandbox {};

TEST_F(OpenInTest, PrivateCopiesAreKeptForADay) {
    std::string copies = Sandbox::cachesPath() + "/OpenIn";
    std::filesystem::create_directories(copies + "/old");
    std::filesystem::create_directories(copies + "/recent");
    // Twenty-five hours is just past the day that copies are kept, while the other folder keeps
    // the time of its creation.
    std::filesystem::last_write_time(copies + "/old",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(25));
    // A backend that finds no application makes the menu fail to open, yet the clearing of old
    // copies must still have happened.
    DocumentInteractionController::setBackend(
        { [](const std::string&) { return std::vector<OpenInApplication>(); }, {} });
    auto controller = DocumentInteractionController::interactionControllerWithURL(Sandbox::root() + "/a.pdf");
    EXPECT_FALSE(controller->presentOpenInMenu(false));
    DocumentInteractionController::setBackend({});
    EXPECT_FALSE(std::filesystem::exists(copies + "/old"));
    EXPECT_TRUE(std::filesystem::exists(copies + "/recent"));
}

TEST(DocumentInteractionControllerTest, AFilesTypeComesFromItsName) {
    EXPECT_EQ(DocumentInteractionController::mimeTypeForFile("/x/Report.pdf"), "application/pdf");
    EXPECT_EQ(DocumentInteractionController::mimeTypeForFile("/x/Report.txt"), "text/plain");
    EXPECT_EQ(DocumentInteractionController::mimeTypeForFile("/x/Report.jpg"), "image/jpeg");
}

}  // namespace
}  // namespace platform

// Photos in the Camera Roll that cannot be read: a tap on one says so in an alert that names it, and the
// chooser goes on taking a good photo.
#include <filesystem>
#include <fstream>

#include "platform/foundation/FileUtilities.h"
#include "tests/journeys/PhotoImportJourney.h"

namespace folivan::testing {
namespace {

class UnreadablePhotoJourney : public PhotoImportJourney {
protected:
    // A good JPEG whose header declares a picture of 30000 x 30000 pixels: its frame marker's height
    // and width rewritten.
    static void writeHugePhoto(const std::string& good, const std::string& path) {
        auto bytes = platform::readFile(good);
        ASSERT_TRUE(bytes);
        bool patched = false;
        for (size_t i = 0; i + 8 < bytes->size() && !patched; ++i) {
            if ((*bytes)[i] != 0xFF || ((*bytes)[i + 1] != 0xC0 && (*bytes)[i + 1] != 0xC2)) continue;
            for (size_t at : { i + 5, i + 7 }) {
                (*bytes)[at] = 30000 >> 8;
                (*bytes)[at + 1] = 30000 & 0xFF;
            }
            patched = true;
        }
        ASSERT_TRUE(patched) << "no frame marker in the JPEG";
        ASSERT_TRUE(platform::writeFileAtomically(path, *bytes));
    }
};

TEST_F(UnreadablePhotoJourney, ATapOnAPhotoThatCannotBeReadSaysSoAndAGoodOneStillImports) {
    std::string photos = folder() + "/photos/";
    ASSERT_NO_FATAL_FAILURE(writeSheetPhoto(photos + "sheet.jpg"));
    ASSERT_NO_FATAL_FAILURE(writeHugePhoto(photos + "sheet.jpg", photos + "huge.jpg"));
    auto sheet = platform::readFile(photos + "sheet.jpg");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(platform::writeFileAtomically(
        photos + "half.jpg", platform::Data(sheet->begin(), sheet->begin() + sheet->size() / 2)));
    std::ofstream(photos + "empty.jpg").close();
    std::ofstream(photos + "notes.png") << "Shopping: milk, bread, tea\n";
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(tap("Camera Roll"));
    for (const std::string name : { "huge.jpg", "half.jpg", "empty.jpg", "notes.png" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tap(name));
        // The alert names the photo a person tapped.
        auto naming = [&] {
            return views().reachableStartingWith("\"" + name + "\" cannot be opened").has_value();
        };
        ASSERT_TRUE(waitUntil(naming, 10)) << "no alert names the photo; shown:" << views().reachableNames();
        EXPECT_TRUE(views().reachable("Cannot Read Photo"));
        keepPicture(name.substr(0, name.find('.')));
        ASSERT_TRUE(tap("Ok"));
        ASSERT_TRUE(waitGone("Cannot Read Photo"));
        EXPECT_TRUE(views().named("Manual Crop").empty()) << "an unreadable photo went on to the crop editor";
    }
    ASSERT_TRUE(tap("sheet.jpg"));
    ASSERT_TRUE(waitFor("Manual Crop")) << "the good photo no longer imports";
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing

// The picture folder as a photo manager watching it sees it: each picture appears whole under a name of
// its own, never over another one.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/services/PhotoAlbum.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

class PhotoAlbumTest : public TestSandbox {};

TEST_F(PhotoAlbumTest, PicturesSavedTogetherAppearWholeUnderNamesOfTheirOwn) {
    platform::PropertyList::write(
        platform::Value(platform::Dictionary{ { "pictures_folder", m_root + "/Pictures" } }),
        platform::Sandbox::configurationPath());
    std::filesystem::create_directories(platform::PhotoAlbum::folder());
    platform::Bitmap bitmap = platform::Bitmap::allocate(1600, 1200, true);
    const size_t bytes = bitmap.bytesPerRow() * static_cast<size_t>(bitmap.height());
    for (size_t i = 0; i < bytes; ++i) bitmap.mutablePixels()[i] = static_cast<std::uint8_t>(i * 7 | 0x03);
    const platform::Image picture(std::move(bitmap));
    FolderWatch watch(platform::PhotoAlbum::folder(), [](const std::string& path) {
        auto image = platform::JpegCodec::decodeFile(path);
        return image && image->bitmap().width() == 1600 && image->bitmap().height() == 1200;
    });
    std::set<std::string> saved;
    // Within one second, so that each name after the first is taken.
    for (int i = 0; i < 3; ++i) saved.insert(platform::PhotoAlbum::saveImage(picture).value_or(""));
    watch.stop();
    EXPECT_EQ(saved.size(), 3u);
    EXPECT_FALSE(saved.contains(""));
    EXPECT_EQ(watch.appeared.size(), 3u);
    EXPECT_EQ(watch.writtenUnderFinalName, std::vector<std::string>{});
    EXPECT_EQ(watch.seenPartial, std::vector<std::string>{});
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::PhotoAlbum::folder())) {
        EXPECT_EQ(entry.path().filename().string().front(), 'F') << "no temporary file is left behind";
        ++files;
    }
    EXPECT_EQ(files, 3u);
}

}  // namespace
}  // namespace folivan::testing

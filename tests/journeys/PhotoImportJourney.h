#pragma once
// Journeys that bring a photo in from the Camera Roll: the library opened from the camera, a generated
// photo of a sheet picked in its import menu, the crop editor, and the category it is filed under.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"
#include "tests/journeys/Journey.h"

namespace folivan::testing {

class PhotoImportJourney : public Journey {
protected:
    // The sheet photo's size and its white sheet's place in it, in photo pixels.
    static constexpr int photoWidth = 1600, photoHeight = 1200;
    static inline const platform::Rect sheet{ 300, 150, 1000, 900 };

    // Writes the photo: the white sheet with two black bars across its upper part on a magenta ground, so
    // that its drawn extent and the page cut out of it can be told apart in the window's pixels.
    static void writeSheetPhoto(const std::string& path);
    // The box of the pixels inside area that counts takes (given a pixel's RGBA bytes); empty when none.
    static platform::Rect boxOf(const platform::Bitmap& picture, const platform::Rect& area,
                                const std::function<bool(const std::uint8_t*)>& counts);
    // The box of the magenta ground's pixels (dimmed or not) inside area.
    static platform::Rect magentaBox(const platform::Bitmap& picture, const platform::Rect& area);

    // From the camera to the library.
    void openLibrary();
    // The photo "sheet.jpg" (written when missing) from the open library's import menu into the crop
    // editor.
    void pickSheetPhoto();
    // The photo "sheet.jpg" from the open import menu's Camera Roll into the crop editor.
    void pickFromCameraRoll();
    // Both: the crop editor of a fresh program.
    void importIntoCropEditor();
    // On from the crop editor into the category of that plural name, picked in "Select Category", and
    // back to the import menu, which stays open for the next photo.
    void fileUnder(const std::string& category = "Documents");
    // "Close" on the import menu, back to the library.
    void closeImportMenu();
    // Taps the library's tab of that category until shown holds. The library puts its tabs back while it
    // reads its list (after every change in the store), and a person then taps again.
    bool showCategory(const std::string& category, const std::function<bool()>& shown);
};

}  // namespace folivan::testing

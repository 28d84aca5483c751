#pragma once
// Reads the "pages.plist" of an earlier version's document folder strictly: only what is there and of
// the expected type counts, and file names are accepted only as single names inside the folder, so a
// damaged or hostile list can neither index past its entries nor reach outside the folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace folivan {

class LegacyPagesList {
public:
    struct Page {
        double width { 0 };
        double height { 0 };
        std::optional<std::string> imagePath;
        std::optional<std::string> hqScannedImage;
        std::optional<std::string> originalImage;
        std::optional<std::string> thumbPath;
        std::optional<std::string> ocrPath;
        std::string ocrText;
        std::int32_t ocrWidth { 0 };
        std::int32_t ocrHeight { 0 };
    };

    // Nothing when the folder's list cannot be read as a dictionary.
    static std::optional<LegacyPagesList> read(const std::string& folder);

    // The declared page count, as stored.
    std::int64_t declaredPageCount { 0 };
    // The entries "1" to the declared count that are there and are dictionaries, in page order.
    std::vector<Page> pages;
    std::string title;
    std::int64_t date { 0 };
    double latitude { 0 };
    double longitude { 0 };
    double altitude { 0 };
    std::int64_t typeuid { 0 };

    // The folder's file of that name, or nothing for a name that is not one plain entry of the folder.
    static std::optional<std::string> fileInFolder(const std::string& folder, const std::optional<std::string>& name);
    // The category uuid that a stored category code stands for.
    static std::string categoryUUIDForCode(std::int64_t code);
};

}  // namespace folivan

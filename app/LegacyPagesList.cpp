/*
 * Turns a folder's property list into plain values, giving up only when the root is not a
 * dictionary. Text and number entries that are missing or of another type become empty or zero, so
 * one bad entry does not cost the rest. File names are kept just as stored; fileInFolder() checks
 * them when a path is needed, so callers must go through it and not join names themselves.
 */
#include "app/LegacyPagesList.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "storage/BusinessCardPreset.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/ReceiptPreset.h"
#include "storage/WhiteBoardPreset.h"

namespace folivan {
namespace {

using platform::Value;

std::optional<std::string> stringEntry(const Value& dictionary, const char* key) {
    const Value& entry = dictionary[key];
    return entry.string() ? std::optional(*entry.string()) : std::nullopt;
}

double numberEntry(const Value& dictionary, const char* key) {
    const Value& entry = dictionary[key];
    return entry.isNumber() ? entry.doubleValue() : 0;
}

std::int32_t truncated(double value) {
    // The range is tested before the cast because converting a double that does not fit is
    // undefined. 1200.9 gives 1200 and 3000000000 gives 0; NaN fails the comparisons and gives 0
    // too.
    if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(value);
}

LegacyPagesList::Page readPage(const Value& entry) {
    LegacyPagesList::Page page;
    page.width = numberEntry(entry, "width");
    page.height = numberEntry(entry, "height");
    page.imagePath = stringEntry(entry, "imagePath");
    page.hqScannedImage = stringEntry(entry, "hqScannedImage");
    page.originalImage = stringEntry(entry, "originalImage");
    page.thumbPath = stringEntry(entry, "thumbPath");
    page.ocrPath = stringEntry(entry, "ocrPath");
    page.ocrText = stringEntry(entry, "ocrText").value_or("");
    page.ocrWidth = truncated(numberEntry(entry, "ocrWidth"));
    page.ocrHeight = truncated(numberEntry(entry, "ocrHeight"));
    return page;
}

}  // namespace

std::optional<LegacyPagesList> LegacyPagesList::read(const std::string& folder) {
    auto root = platform::PropertyList::read(folder + "/pages.plist");
    if (!root || !root->dictionary()) return std::nullopt;
    LegacyPagesList list;
    list.declaredPageCount = (*root)["pages"].integerValue();
    // Entries can only be as many as the dictionary holds, whatever the count claims.
    std::int64_t last =
        std::min<std::int64_t>(list.declaredPageCount, static_cast<std::int64_t>(root->dictionary()->size()));
    // Keys start at "1", and a count of zero or less reads no page. Gaps close up: with "2"
    // missing, entry "3" lands at index 1.
    for (std::int64_t i = 1; i <= last; ++i) {
        const Value& entry = (*root)[std::to_string(i)];
        if (entry.dictionary()) list.pages.push_back(readPage(entry));
    }
    list.title = stringEntry(*root, "title").value_or("");
    list.date = (*root)["date"].integerValue();
    list.latitude = numberEntry(*root, "latitude");
    list.longitude = numberEntry(*root, "longitude");
    list.altitude = numberEntry(*root, "altitude");
    list.typeuid = (*root)["typeuid"].integerValue();
    return list;
}

std::optional<std::string> LegacyPagesList::fileInFolder(const std::string& folder,
                                                         const std::optional<std::string>& name) {
    if (!name || !platform::isPlainFileName(*name)) return std::nullopt;
    return folder + "/" + *name;
}

std::string LegacyPagesList::categoryUUIDForCode(std::int64_t code) {
    // Codes 0 to 4 share one category, and a negative code or one above 7 still gets the last one,
    // so a document is not refused for its code.
    if (code >= 0 && code <= 4) return DocumentPreset::classUuid;
    if (code == 5) return BusinessCardPreset::classUuid;
    if (code == 6) return ReceiptPreset::classUuid;
    if (code == 7) return WhiteBoardPreset::classUuid;
    return MiscPreset::classUuid;
}

}  // namespace folivan

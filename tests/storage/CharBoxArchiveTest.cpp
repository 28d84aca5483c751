/*
 * Puts each hostile property list in place of a page's character box archive and checks that the
 * read gives no boxes and logs a line naming the file, within one second of processor time and 50
 * MB of memory growth. The page is committed and the file written first; the read alone runs in
 * the measured child, so the limits apply to it and a crash there fails one case.
 */
#include <gtest/gtest.h>

#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/storage/StoreFixture.h"
#include "tests/support/HostilePropertyLists.h"
#include "tests/support/MeasuredChild.h"

namespace folivan::testing {
namespace {

// The character boxes of a page arrive as a file from other installations, so any bytes may be there.
class CharBoxArchiveTest : public StoreFixture, public ::testing::WithParamInterface<HostileList> {};

TEST_P(CharBoxArchiveTest, HostileArchiveReadsAsNoBoxesQuicklyInLittleMemory) {
    auto page = readyStore()->createNewOrphanPageForCategory(DocumentPreset::classUuid);
    ASSERT_TRUE(page->document()->commitSilent());
    std::string path = page->ocrDataURL();
    ASSERT_TRUE(platform::writeFileAtomically(path, GetParam().make()));
    auto cost = runInChild([&] {
        platform::ConsoleCapture::start();
        // The result tells the failures apart: 1 when boxes came back, 2 when none did but no
        // console line held the path.
        if (page->ocrCharBoxes()) return 1;
        return platform::ConsoleCapture::hasLineContaining(path) ? 0 : 2;
    });
    ASSERT_TRUE(cost.finished) << "the reader crashed or ran out of its limits";
    EXPECT_EQ(cost.result, 0);
    EXPECT_LT(cost.cpuSeconds, 1.0);
    EXPECT_LT(cost.peakGrowthMB, 50.0);
}

INSTANTIATE_TEST_SUITE_P(Lists, CharBoxArchiveTest, ::testing::ValuesIn(hostileLists()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace folivan::testing

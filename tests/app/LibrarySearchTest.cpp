// The launch gives the library the recognition folder's search word: it forgives recognition slips and
// reads the pages' recognised text, where the stand-in looked at titles only.
#include <gtest/gtest.h>

#include "tests/app/CameraStandIns.h"
#include "app/LibraryScreens.h"
#include "library/SearchWord.h"
#include "platform/foundation/RunLoop.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

class LibrarySearchTest : public testing::TestSandbox {
protected:
    // The maker is static and would outlast this test, so it is cleared for the next one. The
    // store is forgotten while the sandbox still stands.
    void TearDown() override {
        SearchWord::setMaker({});
        DocumentStore::forgetInstances();
        TestSandbox::TearDown();
    }
};

TEST_F(LibrarySearchTest, TheLaunchedLibrarySearchesRecognisedTextForgivingSlips) {
    DocumentStore::forgetInstances();
    auto store = DocumentStore::localInstance();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return store->isReady(); }, 10));
    auto document = store->createNewDocumentForCategory(DocumentPreset::classUuid);
    document->setDocumentName("Invoice March");
    store->createNewPageForDocument(document)->setSimpleOcrData("nothing to see");
    // The digit 1 stands where the letter l belongs, so an exact search for "total" would miss
    // this page.
    store->createNewPageForDocument(document)->setSimpleOcrData("tota1 due 40 EUR");

    // This word is made before the launch's wiring below, so it shows the behaviour that the
    // wiring replaces.
    auto before = SearchWord::wordWithString("total");
    EXPECT_FALSE(before->searchDocument(*document)) << "the stand-in reads no pages";

    // The returned neighbours are dropped: the call is made for its side effect, after which
    // wordWithString gives the forgiving word.
    withLibraryScreen(CameraStandIns::neighbours());
    struct Case {
        const char* word;
        bool title;
        bool pages;
    };
    // "total" is found only in a page despite the slip, "march" only in the title despite its
    // capital, and "refund" in neither, so forgiveness has a limit.
    for (const Case& c :
         { Case{ "total", false, true }, Case{ "march", true, false }, Case{ "refund", false, false } }) {
        auto word = SearchWord::wordWithString(c.word);
        EXPECT_EQ(word->isContainedInTitleOrTags(*document), c.title) << c.word;
        EXPECT_EQ(word->searchDocument(*document), c.pages) << c.word;
    }
}

}  // namespace
}  // namespace folivan

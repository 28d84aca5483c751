// The approximate search over pages' recognised text and boxes: the confusions it forgives, the limit
// per word length, exact titles and the highlight rectangles of its hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <thread>

#include "ocr/ApproxWord.h"
#include "platform/foundation/Strings.h"
#include "storage/CharBox.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/ocr/OCRFixture.h"

namespace folivan::testing {
namespace {

using Boxes = std::vector<std::shared_ptr<CharBox>>;

// The cheapest match of the word anywhere in the (ASCII) text, or a negative cost for none.
float cheapestMatch(const ApproxWord& word, std::string text) {
    // The cast matters: tolower() is undefined for a negative char. The text is a copy, so the
    // caller's string stays as it was.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    std::u16string units = platform::utf16FromUtf8(text);
    float best = -1;
    // Written as a sum because subtracting would wrap round for a short text: "mode" has 4 units
    // against the 5 groups of "modern", so the loop never runs and -1 comes back.
    for (std::size_t position = 0; position + word.charGroups().size() <= units.size(); ++position) {
        auto attempt = word.attemptAt(units, position);
        if (attempt.matched && (best < 0 || attempt.cost < best)) best = attempt.cost;
    }
    return best;
}

// A recognised word's boxes as the engine leaves them: letters 10 pixels apart from x, then a separator.
void word(Boxes& boxes, std::u16string_view text, int x, int y = 500) {
    // "Invoice" from x 100 puts its letters at 100, 110 and so on to 160, each 8 wide, so the word
    // ends at 168.
    for (char16_t ch : text) {
        boxes.push_back(CharBox::make(ch, x, y, x + 8, y + 30));
        x += 10;
    }
    boxes.push_back(CharBox::make(u' ', 0, 0, 0, 0));
}

class ApproxWordTest : public OCRFixture {
protected:
    void SetUp() override {
        OCRFixture::SetUp();
        m_store = readyStore();
        m_document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    }
    void TearDown() override {
        m_document.reset();
        m_store.reset();
        OCRFixture::TearDown();
    }
    // Without boxes the page is left with none set, which differs from an empty list:
    // boxesForPage() then returns no list at all.
    std::shared_ptr<Page> page(const std::string& text, const std::optional<Boxes>& boxes = std::nullopt) {
        auto made = m_store->createNewPageForDocument(m_document);
        made->setSimpleOcrData(text);
        if (boxes) made->setOcrCharBoxes(*boxes);
        return made;
    }

    std::shared_ptr<DocumentStore> m_store;
    std::shared_ptr<Document> m_document;
};

TEST_F(ApproxWordTest, RecognitionSlipsAreForgivenUpToTheWordsLimit) {
    struct Case {
        const char* word;
        // Fewer groups than letters where a pair counts as one: "modern" is m, o, d, e, rn and
        // "corn" is c, o, rn.
        std::size_t groups;
        const char* text;
        float cost;  // negative: no match
    };
    // A known confusion such as rn for m or i for l costs 0.5, an unrelated letter 1.0, as x for
    // c. "clear" bears that 1.0 but the shorter "cat" doesn't, which is why "bat" fails. A space
    // is not skipped, so "red car" doesn't match "redcar".
    const std::vector<Case> cases = {
        { "modern", 5, "the rnodern age", 0.5f },
        { "corn", 3, "pop com now", 0.5f },
        { "clear", 5, "a xlear day", 1.0f },
        { "clear", 5, "a ciear day", 0.5f },
        { "clear", 5, "my dear friend", -1 },
        { "cat", 3, "the eat", 0.5f },
        { "cat", 3, "a bat", -1 },
        { "redcar", 6, "red car", -1 },
        { "Modern", 5, "THE MODERN AGE", 0 },
        { "modern", 5, "mode", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " in \"" + c.text + "\"");
        auto search = ApproxWord::wordWithString(c.word);
        EXPECT_EQ(search->charGroups().size(), c.groups);
        EXPECT_EQ(search->searchPage(*page(c.text)), c.cost >= 0);
        if (c.cost >= 0) {
            EXPECT_FLOAT_EQ(cheapestMatch(*search, c.text), c.cost);
        }
    }
    EXPECT_FALSE(ApproxWord::wordWithString("any")->searchPage(*page("")));
    EXPECT_EQ(ApproxWord::wordWithString("modern")->description(),
              "\"modern\" ApproxWord -> \"(m|rn|in)od(e|c|a)(rn|m)\"");
}

TEST_F(ApproxWordTest, ADocumentsPagesAndTitleAreSearched) {
    auto first = page("total due"), second = page("nothing here"), third = page("tota1 paid");
    first->setPageNumber(1);
    second->setPageNumber(2);
    third->setPageNumber(3);
    auto search = ApproxWord::wordWithString("total");
    // The digit 1 passes for l, so the third page is a hit too; the ids come in page order.
    EXPECT_EQ(search->searchDocument(*m_document),
              (std::vector<std::string>{ first->pageUUID(), third->pageUUID() }));

    m_document->setDocumentName("Invoice 2012");
    EXPECT_TRUE(ApproxWord::wordWithString("VOICE")->isContainedInTitleOrTags(*m_document));
    // Titles get no forgiveness: case is ignored and a part will do, but s for c is refused.
    EXPECT_FALSE(ApproxWord::wordWithString("invoise")->isContainedInTitleOrTags(*m_document));
    m_document->setDocumentName("");
    EXPECT_FALSE(ApproxWord::wordWithString("")->isContainedInTitleOrTags(*m_document));
}

// The prepared text a search keeps per page must follow the page's text wherever it is changed: here, or
// by another thread's context whose save this one reads in.
TEST_F(ApproxWordTest, ASearchFollowsThePagesTextAsItChanges) {
    auto first = page("Alpha"), other = page("unrelated");
    ASSERT_TRUE(DocumentStore::commitMOC(first->context(), true));
    // Builds a new word for every call, so a stale answer could not come from the word itself.
    auto found = [&](const char* word) { return ApproxWord::wordWithString(word)->searchPage(*first); };
    EXPECT_TRUE(found("alpha"));
    first->setSimpleOcrData("Beta");
    EXPECT_FALSE(found("alpha"));
    EXPECT_TRUE(found("beta"));
    ASSERT_TRUE(DocumentStore::commitMOC(first->context(), true));
    EXPECT_TRUE(found("beta"));

    std::string uuid = first->pageUUID();
    // Works through its own thread's context and finds the page again by uuid instead of touching
    // first, which belongs to the test thread's context. The join makes sure the save is complete
    // before the page is read again.
    std::thread worker([&] {
        DocumentStore::threadManagedObjectContextNoRunloopMode(true);
        auto there = m_store->pageForUUID(uuid);
        ASSERT_TRUE(there);
        there->setSimpleOcrData("Gamma");
        ASSERT_TRUE(DocumentStore::commitMOC(there->context(), true));
    });
    worker.join();
    // Reading the page again takes in the stored values into the same record.
    EXPECT_EQ(m_store->pageForUUID(uuid), first);
    EXPECT_EQ(first->simpleOcrData(), "Gamma");
    EXPECT_FALSE(found("beta"));
    EXPECT_TRUE(found("gamma"));
    first->setSimpleOcrData("");
    EXPECT_FALSE(found("gamma"));
    EXPECT_TRUE(ApproxWord::wordWithString("unrelated")->searchPage(*other));
}

TEST_F(ApproxWordTest, HitsAreHighlightedAsTheirWholeWords) {
    Boxes boxes;
    word(boxes, u"Invoice", 100);
    word(boxes, u"total", 200);
    word(boxes, u"due.", 300, 400);
    auto recognised = page("Invoice total due.", boxes);

    auto first = ApproxWord::wordWithString("voice")->boxesForPage(*recognised);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0]->description().substr(1), " 100 500 168 530") << "from the first box of the page";

    auto inside = ApproxWord::wordWithString("ota")->boxesForPage(*recognised);
    ASSERT_EQ(inside->size(), 1u);
    EXPECT_EQ((*inside)[0]->description().substr(1), " 200 500 248 530");

    // A hit on the full stop alone counts as one box, but its x1 is larger than its x2, so it
    // encloses nothing; code that draws the boxes must allow for that.
    auto punctuation = ApproxWord::wordWithString(".")->boxesForPage(*recognised);
    ASSERT_EQ(punctuation->size(), 1u);
    EXPECT_EQ((*punctuation)[0]->x1(), INT_MAX);
    EXPECT_EQ((*punctuation)[0]->y1(), 0);
    EXPECT_EQ((*punctuation)[0]->x2(), 0);
    EXPECT_EQ((*punctuation)[0]->y2(), 0);

    // Boxes but no hit gives an empty list; a page without boxes gives no list, as the last check
    // shows. Callers must test for the list before they use it.
    EXPECT_TRUE(ApproxWord::wordWithString("absent")->boxesForPage(*recognised)->empty());
    EXPECT_TRUE(
        ApproxWord::wordWithString("a much longer search than the page")->boxesForPage(*recognised)->empty());
    EXPECT_FALSE(ApproxWord::wordWithString("voice")->boxesForPage(*page("no boxes")));
}

TEST(CharGroupTest, OptionsMatchInOrderAndNeverPastTheText) {
    // The fourth option is too long to be kept and turns empty, but it still holds its place among
    // the options. An index past the end also gives an empty string.
    auto group = CharGroup::forStrings({ "m", "rn", "abc", "toolong" }, { 0, 0.5f, 0.25f, 0 });
    EXPECT_EQ(group->description(), "(m|rn|abc|)");
    EXPECT_EQ(group->stringForOption(3), "");
    EXPECT_EQ(group->stringForOption(9), "");
    // Returns the first option that begins the text, by address inside the group, so the pointer
    // is good only while the group lives. "rnx" takes rn; "ab" is too short for abc and gives
    // null.
    EXPECT_EQ(group->compareWithUnicharString(u"rnx"), &group->options()[1]);
    EXPECT_EQ(group->compareWithUnicharString(u"abc"), &group->options()[2]);
    EXPECT_EQ(group->compareWithUnicharString(u"r"), nullptr);
    EXPECT_EQ(group->compareWithUnicharString(u"ab"), nullptr);
    EXPECT_EQ(group->compareWithUnicharString(u""), nullptr);
    EXPECT_EQ(CharGroup::forStrings({ "x" }, { 0 })->description(), "x");
}

}  // namespace
}  // namespace folivan::testing

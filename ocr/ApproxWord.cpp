/*
 * Turns typed text into a row of character groups and slides that row along lower-cased text,
 * adding up the cost of look-alikes and misses until the row fits or costs too much.
 * wordWithString fills the groups before a search can use them. Page and highlight searches share
 * attemptAt: the first is content with one fit, the second collects hits and widens them to whole
 * words. The search in a document's name ignores the groups.
 */
#include "ocr/ApproxWord.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "core/Log.h"
#include "platform/foundation/Strings.h"
#include "storage/CharBox.h"
#include "storage/Document.h"
#include "storage/Page.h"

namespace folivan {
namespace {

constexpr float kTooCostly = 99999;

// The first UTF-16 unit of the character's lower-case form.
char16_t lowerUnit(char16_t unit) {
    gunichar lower = g_unichar_tolower(unit);
    return lower > 0xFFFF ? static_cast<char16_t>(0xD800 + ((lower - 0x10000) >> 10))
                          : static_cast<char16_t>(lower);
}

bool isLetterOrDigit(char16_t unit) {
    return unit < 128 ? std::isalnum(unit) != 0 : g_unichar_isalnum(unit) != 0;
}

}  // namespace

std::shared_ptr<ApproxWord> ApproxWord::wordWithString(const std::string& text) {
    auto word = std::make_shared<ApproxWord>();
    word->m_originalWord = platform::lowerCased(text);
    word->computeCharGroups();
    return word;
}

void ApproxWord::computeCharGroups() {
    struct Confusion {
        const char* expected;
        std::vector<std::string> options;
        std::vector<float> weights;
    };
    // Rows work one way: f accepts t, but t does not accept f. The letter itself stands first, at
    // no cost, because the first option that fits is the one charged.
    static const std::vector<Confusion> table = {
        { "a", { "a", "e" }, { 0, 0.5f } },
        { "b", { "b", "h" }, { 0, 0.5f } },
        { "c", { "c", "e" }, { 0, 0.5f } },
        { "e", { "e", "c", "a" }, { 0, 0.5f, 0.5f } },
        { "f", { "f", "l", "t" }, { 0, 0.5f, 0.5f } },
        { "h", { "h", "b" }, { 0, 0.5f } },
        { "i", { "i", "l" }, { 0, 0.5f } },
        { "l", { "l", "i" }, { 0, 0.5f } },
        { "m", { "m", "rn", "in" }, { 0, 0.5f, 0.5f } },
        { "t", { "t", "l" }, { 0, 0.5f } },
    };
    m_charGroups.clear();
    std::u16string word = platform::utf16FromUtf8(m_originalWord);
    for (std::size_t i = 0; i < word.size();) {
        // A pair is taken before single letters are looked up, so "barn" becomes (b|h)(a|e)(rn|m):
        // three groups, not four.
        if (word.compare(i, 2, u"rn") == 0) {
            m_charGroups.push_back(CharGroup::forStrings({ "rn", "m" }, { 0, 0.5f }));
            i += 2;
            continue;
        }
        std::string character = platform::utf8FromUtf16(std::u16string_view(word).substr(i, 1));
        auto found = std::find_if(table.begin(), table.end(),
                                  [&](const Confusion& c) { return character == c.expected; });
        m_charGroups.push_back(found != table.end() ? CharGroup::forStrings(found->options, found->weights)
                                                    : CharGroup::forStrings({ character }, { 0 }));
        ++i;
    }
}

ApproxWord::Attempt ApproxWord::attemptAt(const std::u16string& text, std::size_t position) const {
    // A look-alike costs 0.5 and a miss 1. Three groups allow about 0.72, so "cat" accepts "eat"
    // but not "bat"; five groups, at about 1.2, are the fewest that survive a miss.
    const float limit = static_cast<float>(m_charGroups.size()) * (1 - m_accuracy);
    float cost = 0;
    std::size_t point = position;
    for (const auto& group : m_charGroups) {
        char16_t unit = text.c_str()[point];
        if (unit == 0 || unit == u' ') {
            cost = kTooCostly;
            break;
        }
        if (const CharGroup::Option* option = group->compareWithUnicharString(text.c_str() + point)) {
            point += static_cast<std::size_t>(option->length);
            cost += option->weight;
        } else {
            // A miss uses up one unit of text, so a wrong character leaves the rest aligned, while
            // a dropped or added one shifts what follows.
            point += 1;
            cost += 1;
        }
        if (cost > limit) break;
    }
    return Attempt{ cost <= limit, cost, point };
}

bool ApproxWord::searchPage(Page& page) const {
    const std::u16string& text = page.searchableOcrText();
    // The store keeps no text as an empty one: such a page has never been recognised.
    if (text.empty()) return false;
    const std::size_t n = m_charGroups.size();
    if (text.size() < n) return false;
    // A group that matches or misses uses up at least one unit, so no match can start after size -
    // n. The length check above keeps this unsigned subtraction from wrapping round.
    for (std::size_t position = 0; position <= text.size() - n; ++position)
        if (attemptAt(text, position).matched) return true;
    return false;
}

std::vector<std::string> ApproxWord::searchDocument(Document& document) const {
    std::vector<std::string> found;
    for (const auto& page : document.sortedPages()) {
        if (searchPage(*page)) found.push_back(page->pageUUID());
    }
    return found;
}

bool ApproxWord::isContainedInTitleOrTags(Document& document) const {
    std::string name = document.documentName();
    return !name.empty() && platform::lowerCased(name).find(m_originalWord) != std::string::npos;
}

std::optional<std::vector<std::shared_ptr<CharBox>>> ApproxWord::boxesForPage(Page& page) const {
    auto boxes = page.ocrCharBoxes();
    if (!boxes) {
        KES_LOG("no ocr data for page");
        return std::nullopt;
    }
    std::u16string text;
    text.reserve(boxes->size());
    // One unit per box, so that an index in the text is also an index in the boxes.
    for (const auto& box : *boxes) text.push_back(lowerUnit(box->ch()));
    const std::size_t count = boxes->size(), n = m_charGroups.size();
    std::vector<std::shared_ptr<CharBox>> highlights;
    if (count < n) return highlights;
    for (std::size_t position = 0; position < count;) {
        Attempt attempt = attemptAt(text, position);
        if (!attempt.matched) {
            if (position >= count - n) break;
            ++position;
            continue;
        }
        // The hit grows to the whole word around it.
        std::size_t end = attempt.end;
        while (end < count && isLetterOrDigit(text[end])) ++end;
        // Looking for "cat" in "two bobcats", the attempt at 7 ends at 10; end then grows to 11
        // and start walks back from 8 to 4, so the rectangle covers "bobcats".
        std::size_t start = position + 1;
        while (start > 0 && isLetterOrDigit(text[start - 1])) --start;
        std::int32_t x1 = INT32_MAX, y1 = 0, x2 = 0, y2 = 0;
        for (std::size_t i = start; i < end; ++i) {
            const CharBox& box = *(*boxes)[i];
            // An x below 1 counts as missing and the box's other corner stands in, so it cannot
            // pull the left edge to 0.
            if (box.x1() >= 1)
                x1 = std::min(x1, box.x1());
            else if (box.x2() >= 1)
                x1 = std::min(x1, box.x2());
            if (y1 == 0) y1 = box.y1();
            x2 = std::max({ x2, box.x1(), box.x2() });
            y2 = std::max({ y2, box.y1(), box.y2() });
        }
        highlights.push_back(CharBox::make(0, x1, y1, x2, y2));
        if (end >= count - n) break;
        // The unit at end is no letter or digit, so the search can skip it, and the word just
        // boxed is not hit twice.
        position = end + 1;
    }
    return highlights;
}

std::string ApproxWord::description() const {
    std::string groups;
    for (const auto& group : m_charGroups) groups += group->description();
    return "\"" + m_originalWord + "\" ApproxWord -> \"" + groups + "\"";
}

}  // namespace folivan

#pragma once
// A search word that forgives the usual slips of recognition ("rn" read for "m", "e" for "c", one
// character missed in five): it finds pages whose recognised text holds it, documents whose name holds it
// exactly, and the highlight boxes of its hits on a page. A plain value made from the typed text; used on
// one thread at a time (the pages and documents belong to that thread's context).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ocr/CharGroup.h"

namespace folivan {

class CharBox;
class Document;
class Page;

class ApproxWord {
public:
    static std::shared_ptr<ApproxWord> wordWithString(const std::string& text);

    // Whether the page's recognised text holds a match.
    bool searchPage(Page& page) const;
    // The UUIDs of the document's pages, in page order, whose text holds a match.
    std::vector<std::string> searchDocument(Document& document) const;
    // The document's name, lower-cased, holds the word exactly.
    bool isContainedInTitleOrTags(Document& document) const;
    // One rectangle per hit, around the whole word the hit lies in, in the boxes' own pixel frame; nothing
    // when the page has no boxes.
    std::optional<std::vector<std::shared_ptr<CharBox>>> boxesForPage(Page& page) const;
    // "\"word\" ApproxWord -> \"groups\"".
    std::string description() const;

    struct Attempt {
        bool matched;
        float cost;
        // Where the attempt stopped: past the match when it matched.
        std::size_t end;
    };
    // Matches the groups from position on in the 0-terminated text (lower-cased); reaching a space or the
    // end costs too much. A match costs at most 0.24 per group.
    Attempt attemptAt(const std::u16string& text, std::size_t position) const;

    const std::string& originalWord() const { return m_originalWord; }
    const std::vector<std::shared_ptr<CharGroup>>& charGroups() const { return m_charGroups; }
    float accuracy() const { return m_accuracy; }

private:
    void computeCharGroups();

    std::string m_originalWord;
    std::vector<std::shared_ptr<CharGroup>> m_charGroups;
    float m_accuracy{ 0.76f };
};

}  // namespace folivan

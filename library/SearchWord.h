#pragma once
// The search word the library matches documents with. The application target installs the maker of the
// recognition folder's word, which forgives recognition slips and searches the pages' text; without it a
// plain case-blind match of the title stands in. Made and used on the document thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/CharBox.h"

namespace folivan {

class Document;
class Page;

class SearchWord {
public:
    using Maker = std::function<std::shared_ptr<SearchWord>(const std::string&)>;

    virtual ~SearchWord() = default;
    static std::shared_ptr<SearchWord> wordWithString(const std::string& text);
    // Nothing restores the stand-in.
    static void setMaker(Maker maker);
    // The recognised characters of the page's matches, in the recognised image's pixels with y from the
    // bottom; nothing without recognised text (always with the stand-in). Any thread, with the page's
    // context held.
    virtual std::optional<std::vector<std::shared_ptr<CharBox>>> boxesForPage(Page&) { return std::nullopt; }

    virtual bool isContainedInTitleOrTags(Document& document) = 0;
    // Some page's recognised text holds the word.
    virtual bool searchDocument(Document& document) = 0;
};

}  // namespace folivan

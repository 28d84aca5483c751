#pragma once
// The search word the library matches documents with, tolerant of recognition errors once the text
// recognition folder supplies it: the application target installs the maker. Until then a plain
// case-blind match of the title stands in. Made and used on the document thread.

#include <functional>
#include <memory>
#include <string>

namespace folivan {

class Document;

class ApproxWord {
public:
    using Maker = std::function<std::shared_ptr<ApproxWord>(const std::string&)>;

    virtual ~ApproxWord() = default;
    static std::shared_ptr<ApproxWord> wordWithString(const std::string& text);
    // Nothing restores the stand-in.
    static void setMaker(Maker maker);

    virtual bool isContainedInTitleOrTags(const Document& document) = 0;
    // Some page's recognised text holds the word.
    virtual bool searchDocument(const Document& document) = 0;
};

}  // namespace folivan

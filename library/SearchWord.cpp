/*
 * Makes the word that documents are matched against: through the installed maker if there is one,
 * else as a case-blind substring test of the document's name. A lock guards the maker.
 */
#include "library/SearchWord.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "storage/Document.h"

namespace folivan {

namespace {

std::string folded(std::string text) {
    // The unsigned char matters: tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "tax" finds "Income TAX"; an empty text is found in every name.
class TitleWord : public SearchWord {
public:
    explicit TitleWord(const std::string& text) : m_text(folded(text)) {}
    bool isContainedInTitleOrTags(Document& document) override {
        return folded(document.documentName()).find(m_text) != std::string::npos;
    }
    bool searchDocument(Document&) override { return false; }

private:
    std::string m_text;
};

std::mutex& makerLock() {
    static std::mutex lock;
    return lock;
}

SearchWord::Maker& maker() {
    static SearchWord::Maker installed;
    return installed;
}

}  // namespace

std::shared_ptr<SearchWord> SearchWord::wordWithString(const std::string& text) {
    Maker make;
    {
        // Copied under the lock but called outside it, so a maker may itself call setMaker()
        // without deadlock.
        std::lock_guard guard(makerLock());
        make = maker();
    }
    if (make) return make(text);
    return std::make_shared<TitleWord>(text);
}

void SearchWord::setMaker(Maker make) {
    std::lock_guard guard(makerLock());
    maker() = std::move(make);
}

}  // namespace folivan

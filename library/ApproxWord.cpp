/*
 * Decides how search words are made: wordWithString hands the text to the installed maker, or
 * builds a TitleWord while there is none. The maker is process-wide state behind one mutex.
 */
#include "library/ApproxWord.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "storage/Document.h"

namespace folivan {

namespace {

std::string folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class TitleWord : public ApproxWord {
public:
    explicit TitleWord(const std::string& text) : m_text(folded(text)) {}
    bool isContainedInTitleOrTags(const Document& document) override {
        // Both sides are lowered byte by byte before the search, so "INV" finds "Invoice".
        return folded(document.documentName()).find(m_text) != std::string::npos;
    }
    bool searchDocument(const Document&) override { return false; }

private:
    std::string m_text;
};

std::mutex& makerLock() {
    static std::mutex lock;
    return lock;
}

ApproxWord::Maker& maker() {
    static ApproxWord::Maker installed;
    return installed;
}

}  // namespace

std::shared_ptr<ApproxWord> ApproxWord::wordWithString(const std::string& text) {
    Maker make;
    {
        std::lock_guard guard(makerLock());
        // Copied under the lock and called after its release, so a maker may be slow or call
        // setMaker itself without a deadlock.
        make = maker();
    }
    if (make) return make(text);
    return std::make_shared<TitleWord>(text);
}

void ApproxWord::setMaker(Maker make) {
    std::lock_guard guard(makerLock());
    maker() = std::move(make);
}

}  // namespace folivan

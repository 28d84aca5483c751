#pragma once
// The screen that owns the search the page screens follow: its current text marks matching pages in the
// page library and the page viewer. Read on the main thread and on the document thread.

#include <optional>
#include <string>

namespace folivan {

class SearchControlProtocol {
public:
    virtual ~SearchControlProtocol() = default;
    // Nothing while there is no search.
    virtual std::optional<std::string> searchText() const = 0;
    // Main thread; nothing or "" ends the search.
    virtual void setSearchText(const std::optional<std::string>& text) = 0;
};

}  // namespace folivan

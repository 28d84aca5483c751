#pragma once
// Replies a broken or hostile scanner could send in place of a good one, none of which may parse:
// truncated, mismatched tags, entity expansion, an external entity, 10,000-deep nesting.

#include <string>
#include <utility>
#include <vector>

#include "FakeScanner.h"

namespace folivan::testing {

inline std::vector<std::pair<std::string, std::string>> malformedReplies(const std::string& good) {
    const std::string whole = FakeScanner::envelope(good);
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "<wscn:a>";
    for (int i = 0; i < 10000; ++i) deep += "</wscn:a>";
    std::string laughs = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    return {
        { "truncated", whole.substr(0, whole.size() / 2) },
        { "mismatched tags", FakeScanner::envelope("<wscn:ScanElements></wscn:ScannerState>") },
        { "entity expansion", "<?xml version=\"1.0\"?><!DOCTYPE x [" + laughs + "]><x>&l9;</x>" },
        { "external entity",
          "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>" },
        { "10,000-deep nesting", FakeScanner::envelope(deep) },
    };
}

}  // namespace folivan::testing

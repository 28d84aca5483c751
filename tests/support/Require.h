#pragma once
// A condition a test's helper waited for that did not come. Thrown from the helper, it ends the test with
// its message (the test framework counts an exception out of a test as its failure), where an assertion in a
// helper would end only the helper and let the test go on without what it waited for.

#include <stdexcept>
#include <string>

namespace folivan::testing {

struct ConditionNotMet : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void require(bool met, const std::string& what) {
    if (!met) throw ConditionNotMet(what);
}

}  // namespace folivan::testing

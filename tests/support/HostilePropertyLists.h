#pragma once
// Property lists made to hurt a reader, built byte by byte so that no writer's checks stand in the way:
// a dictionary key holding U+0000, shared references that expand to hundreds of millions of objects,
// and nesting far past any sane depth. Plain functions; any thread.

#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace folivan::testing {

// Made on demand: every test program builds its list of cases at each start, and one start runs one case.
struct HostileList {
    std::string name;
    platform::Data (*make)();
};
inline void PrintTo(const HostileList& list, std::ostream* out) { *out << list.name; }

// The 52-byte binary list whose one key is the UTF-16 string "A" U+0000.
platform::Data keyHoldingNul();
// An array of outer references to one array of inner references to a boolean: for 20,000 each, 80 KB
// on disk and 400 million objects once expanded.
platform::Data sharedReferences(int outer = 20000, int inner = 20000);
// Arrays nested levels deep around a boolean, in the binary and the XML form.
platform::Data deepBinaryNesting(int levels);
platform::Data deepXMLNesting(int levels);

// A binary list of the objects' bytes (markers and contents) as given, object 0 the root.
platform::Data binaryPropertyList(const std::vector<platform::Data>& objects, unsigned refSize);

// All of the above, the nestings 60,000 deep.
std::vector<HostileList> hostileLists();

}  // namespace folivan::testing

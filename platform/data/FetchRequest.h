#pragma once
// What a context is asked to fetch: the records of one entity that match a predicate, ordered by sort
// descriptors (then by when the records were made). Plain values.

#include <string>
#include <vector>

#include "platform/data/Predicate.h"

namespace platform {

struct SortDescriptor {
    std::string key;
    bool ascending{ true };
};

struct FetchRequest {
    std::string entityName;
    Predicate predicate;
    std::vector<SortDescriptor> sortDescriptors;
};

}  // namespace platform

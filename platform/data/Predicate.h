#pragma once
// The small condition language of fetches: equality of a string, integer, Boolean, double or to-one
// property with a value, a property being nil or not nil, and the AND of such terms. It becomes SQL
// whose values are all bound as parameters, and is also evaluated on records with unsaved changes.
// A plain value; safe to copy between threads.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

class EntityDescription;
class ManagedObject;

class Predicate {
public:
    // The empty predicate matches every record.
    Predicate() = default;

    static Predicate equals(std::string key, Value value);
    // A to-one relationship that points at the record.
    static Predicate equals(std::string key, const ManagedObject& object);
    static Predicate isNil(std::string key);
    static Predicate isNotNil(std::string key);

    Predicate operator&&(const Predicate& other) const;

    // The WHERE condition for entity's table, appending the values to bind; nothing when a key is not a
    // stored property of the entity or a value does not suit its property.
    std::optional<std::string> sqlCondition(const EntityDescription& entity,
                                            std::vector<Value>& bindings) const;
    // REQUIRES: sqlCondition() accepted the predicate for the record's entity.
    bool evaluate(const ManagedObject& object) const;

    // The platform's predicate text, e.g. (documentUUID == "A") AND (document != nil).
    std::string description() const;

private:
    enum class Operator { Equal, IsNil, IsNotNil };
    struct Term {
        Operator op;
        std::string key;
        Value value;
    };
    Predicate(Operator op, std::string key, Value value)
        : m_terms{ Term{ op, std::move(key), std::move(value) } } {}

    std::vector<Term> m_terms;
};

}  // namespace platform

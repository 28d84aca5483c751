/*
 * Keeps a condition as a flat list of terms and answers it in two ways: as SQL text with values to
 * bind, or by testing a record in memory. The SQL side comes first, since it alone checks that a
 * value suits its property; the in-memory side relies on that check. Both join the terms with AND,
 * so an empty list matches every record.
 */
#include "platform/data/Predicate.h"

#include "platform/data/EntityDescription.h"
#include "platform/data/ManagedObject.h"
#include "platform/data/SqliteConnection.h"

namespace platform {
namespace {

// Decides by the property's declared type which values an equality may compare with. Transformable
// values are refused outright, though such a property can still be tested for nil.
bool suits(const PropertyDescription& property, const Value& value) {
    if (property.isToOne) return value.isInteger();
    switch (property.type) {
        case AttributeType::String:
            return value.string() != nullptr;
        case AttributeType::Transformable:
            return false;
        default:
            return value.isNumber();
    }
}

// Reads the wanted string without a null check, so suits() must have accepted the value first. A
// to-one or string property that holds nil equals nothing.
bool matches(const PropertyDescription& property, const Value& held, const Value& wanted) {
    if (property.isToOne) return held.isInteger() && held.integerValue() == wanted.integerValue();
    switch (property.type) {
        case AttributeType::String:
            return held.string() && *held.string() == *wanted.string();
        case AttributeType::Boolean:
            return held.boolValue() == wanted.boolValue();
        case AttributeType::Double:
            return held.doubleValue() == wanted.doubleValue();
        default:
            return held.integerValue() == wanted.integerValue();
    }
}

// The value as the column holds it: Booleans as 0 and 1, whole numbers as integers.
Value bound(const PropertyDescription& property, const Value& value) {
    if (property.isToOne) return value;
    // Coercing gives the parameter the same type and width as the property's own values, so the
    // comparison in SQL is like with like.
    return property.coerced(value);
}

}  // namespace

Predicate Predicate::equals(std::string key, Value value) {
    return Predicate(Operator::Equal, std::move(key), std::move(value));
}

Predicate Predicate::equals(std::string key, const ManagedObject& object) {
    // A to-one property holds the related record's key, so comparing with a record becomes an
    // integer comparison.
    return Predicate(Operator::Equal, std::move(key), Value(static_cast<long long>(object.primaryKey())));
}

Predicate Predicate::isNil(std::string key) { return Predicate(Operator::IsNil, std::move(key), {}); }

Predicate Predicate::isNotNil(std::string key) { return Predicate(Operator::IsNotNil, std::move(key), {}); }

Predicate Predicate::operator&&(const Predicate& other) const {
    Predicate both = *this;
    // The left side's terms stay in front, and an empty predicate on either side adds nothing.
    both.m_terms.insert(both.m_terms.end(), other.m_terms.begin(), other.m_terms.end());
    return both;
}

// Values are appended in the order of their question marks, so the caller must bind them in that
// order. For documentUUID == "A" AND document != nil the text is "documentUUID" = ? AND "document"
// IS NOT NULL, with one value appended. When a later term is refused, bindings may already hold
// the values of earlier ones.
std::optional<std::string> Predicate::sqlCondition(const EntityDescription& entity,
                                                   std::vector<Value>& bindings) const {
    std::string sql;
    for (const auto& term : m_terms) {
        auto index = entity.propertyIndex(term.key);
        if (!index) return std::nullopt;
        const PropertyDescription& property = entity.properties()[*index];
        std::string column = SqliteConnection::quoted(term.key);
        if (!sql.empty()) sql += " AND ";
        switch (term.op) {
            case Operator::Equal:
                if (!suits(property, term.value)) return std::nullopt;
                sql += column + " = ?";
                bindings.push_back(bound(property, term.value));
                break;
            case Operator::IsNil:
                sql += column + " IS NULL";
                break;
            case Operator::IsNotNil:
                sql += column + " IS NOT NULL";
                break;
        }
    }
    // A constant true condition keeps the text usable after WHERE when there are no terms.
    return sql.empty() ? "1" : sql;
}

bool Predicate::evaluate(const ManagedObject& object) const {
    for (const auto& term : m_terms) {
        auto index = object.entity().propertyIndex(term.key);
        if (!index) return false;
        const Value& held = object.value(term.key);
        bool ok = false;
        switch (term.op) {
            case Operator::Equal:
                ok = matches(object.entity().properties()[*index], held, term.value);
                break;
            case Operator::IsNil:
                ok = held.isNull();
                break;
            case Operator::IsNotNil:
                ok = !held.isNull();
                break;
        }
        // The first term that fails settles the answer, as the terms are joined by AND.
        if (!ok) return false;
    }
    return true;
}

std::string Predicate::description() const {
    std::string text;
    for (const auto& term : m_terms) {
        if (!text.empty()) text += " AND ";
        switch (term.op) {
            case Operator::Equal:
                text +=
                    "(" + term.key + " == " +
                    (term.value.string() ? "\"" + *term.value.string() + "\"" : term.value.description()) +
                    ")";
                break;
            case Operator::IsNil:
                text += "(" + term.key + " == nil)";
                break;
            case Operator::IsNotNil:
                text += "(" + term.key + " != nil)";
                break;
        }
    }
    return text.empty() ? "TRUEPREDICATE" : text;
}

}  // namespace platform

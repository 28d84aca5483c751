#pragma once
// What an entity stores per record: attributes of a type, and to-one relationships kept as the related
// record's key. To-many relationships are not stored; they are the inverse of a to-one. Plain values
// declared in code when the model is built.

#include <string>

#include "platform/foundation/Value.h"

namespace platform {

enum class AttributeType { String, Integer16, Integer32, Integer64, Boolean, Double, Transformable };

struct AttributeOptions {
    // What a new record holds and a missing column reads as; scalars default to 0 / NO, the rest to nil.
    Value defaultValue{};
    bool indexed{ false };
};

struct PropertyDescription {
    std::string name;
    bool isToOne{ false };
    AttributeType type{ AttributeType::Integer64 };
    Value defaultValue;
    bool indexed{ false };
    // To-one relationships: the destination entity and its to-many relationship that mirrors this one.
    std::string destination;
    std::string inverse;

    bool isScalar() const {
        return !isToOne && type != AttributeType::String && type != AttributeType::Transformable;
    }
    // The value converted to this property's type and width; nil for what the type cannot hold.
    Value coerced(const Value& value) const;
};

struct ToManyRelationship {
    std::string name;
    std::string destination;
    std::string inverse;  // the destination's to-one relationship
};

}  // namespace platform

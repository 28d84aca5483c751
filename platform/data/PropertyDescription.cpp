/*
 * Converts a value to what a property can hold: strings, data and relationship keys pass unchanged
 * or become nil, while scalars are converted.
 */
#include "platform/data/PropertyDescription.h"

#include <cstdint>

namespace platform {

Value PropertyDescription::coerced(const Value& value) const {
    if (isToOne) return value.isInteger() ? value : Value();
    switch (type) {
        case AttributeType::String:
            return value.string() ? value : Value();
        case AttributeType::Transformable:
            return value.data() ? value : Value();
        case AttributeType::Integer16:
            // Narrowing keeps the low 16 bits instead of refusing the value, so 40000 becomes
            // -25536.
            return Value(static_cast<int>(static_cast<std::int16_t>(value.integerValue())));
        case AttributeType::Integer32:
            return Value(static_cast<int>(static_cast<std::int32_t>(value.integerValue())));
        case AttributeType::Integer64:
            return Value(static_cast<long long>(value.integerValue()));
        case AttributeType::Boolean:
            return Value(value.boolValue());
        case AttributeType::Double:
            return Value(value.doubleValue());
    }
    // Reached only when type holds none of the listed enumerators.
    return Value();
}

}  // namespace platform

#pragma once
// The stored values of one record as a save left them: its entity, key, row version, every stored
// property in the entity's order and which of them the save wrote. A plain value that other threads'
// contexts merge from.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/EntityDescription.h"

namespace platform {

struct ObjectSnapshot {
    std::shared_ptr<const EntityDescription> entity;
    std::int64_t primaryKey{ 0 };
    std::int64_t version{ 0 };
    std::vector<Value> values;
    std::vector<bool> changed;

    const std::string& entityName() const { return entity->name(); }
    // The property's value; nil for a key the entity does not store.
    const Value& value(const std::string& key) const {
        static const Value nil;
        auto index = entity->propertyIndex(key);
        return index ? values[*index] : nil;
    }
};

}  // namespace platform

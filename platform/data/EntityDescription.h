#pragma once
// One entity of a model: its name, its stored properties in a fixed order (the order of a record's
// values and of the table's columns), its to-many relationships, and the record class it makes.
// Built once when the model is declared, then only read, from any thread.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/data/PropertyDescription.h"

namespace platform {

class ManagedObject;

class EntityDescription : public std::enable_shared_from_this<EntityDescription> {
public:
    using Factory = std::function<std::shared_ptr<ManagedObject>(std::shared_ptr<const EntityDescription>)>;

    // Without a factory the entity makes plain ManagedObjects.
    explicit EntityDescription(std::string name, Factory factory = {});
    // An entity whose records are of the class Record (constructed from the entity).
    template <class Record>
    static std::shared_ptr<EntityDescription> forRecordClass(std::string name) {
        return std::make_shared<EntityDescription>(std::move(name),
                                                   [](std::shared_ptr<const EntityDescription> entity) {
                                                       return std::make_shared<Record>(std::move(entity));
                                                   });
    }

    void addAttribute(std::string name, AttributeType type, AttributeOptions options = {});
    void addToOneRelationship(std::string name, std::string destination, std::string inverse);
    void addToManyRelationship(std::string name, std::string destination, std::string inverse);

    const std::string& name() const { return m_name; }
    const std::vector<PropertyDescription>& properties() const { return m_properties; }
    const std::vector<ToManyRelationship>& toManyRelationships() const { return m_toMany; }
    // What a new record holds, property by property.
    const std::vector<Value>& defaultValues() const { return m_defaultValues; }

    // Found by any string form of the name, so that a record's reads make no string of their key.
    std::optional<size_t> propertyIndex(std::string_view name) const;
    std::optional<size_t> toManyIndex(const std::string& name) const;

    // A new record of this entity, of the entity's record class, in no context.
    std::shared_ptr<ManagedObject> makeObject() const;

private:
    std::string m_name;
    Factory m_factory;
    std::vector<PropertyDescription> m_properties;
    std::vector<Value> m_defaultValues;
    // Every read of a record's value by name looks its name up here, thousands of times a list: the
    // length and the bytes at both ends tell an entity's few names apart as well as a hash of all of them.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            std::uint64_t head = 0, tail = 0;
            std::memcpy(&head, name.data(), std::min<size_t>(name.size(), 8));
            if (name.size() > 8) std::memcpy(&tail, name.data() + name.size() - 8, 8);
            return static_cast<size_t>((head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^
                                       name.size());
        }
    };
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> m_propertyIndex;
    std::vector<ToManyRelationship> m_toMany;
};

}  // namespace platform

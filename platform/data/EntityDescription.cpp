/*
 * Builds an entity's property list and the lookup from name to position, and makes records from
 * the finished description. Properties and default values are parallel vectors: each add call
 * appends to both, so one index serves for both. To-many relationships take no slot there and have
 * a list and indexes of their own.
 */
#include "platform/data/EntityDescription.h"

#include "platform/data/ManagedObject.h"

namespace platform {

EntityDescription::EntityDescription(std::string name, Factory factory)
    : m_name(std::move(name)), m_factory(std::move(factory)) {}

void EntityDescription::addAttribute(std::string name, AttributeType type, AttributeOptions options) {
    PropertyDescription property;
    property.name = name;
    property.type = type;
    property.indexed = options.indexed;
    property.defaultValue = property.coerced(options.defaultValue);
    // The size before the append is the new property's position: with two properties present, the
    // third gets 2.
    m_propertyIndex[name] = m_properties.size();
    m_defaultValues.push_back(property.defaultValue);
    m_properties.push_back(std::move(property));
}

void EntityDescription::addToOneRelationship(std::string name, std::string destination, std::string inverse) {
    // The name is copied in as the key here, before it is moved into the property below.
    m_propertyIndex[name] = m_properties.size();
    PropertyDescription property;
    property.name = std::move(name);
    property.isToOne = true;
    property.indexed = true;
    property.destination = std::move(destination);
    property.inverse = std::move(inverse);
    // An empty default keeps the two vectors in step.
    m_defaultValues.emplace_back();
    m_properties.push_back(std::move(property));
}

void EntityDescription::addToManyRelationship(std::string name, std::string destination,
                                              std::string inverse) {
    m_toMany.push_back(ToManyRelationship{ std::move(name), std::move(destination), std::move(inverse) });
}

std::optional<size_t> EntityDescription::propertyIndex(std::string_view name) const {
    auto found = m_propertyIndex.find(name);
    return found == m_propertyIndex.end() ? std::nullopt : std::optional(found->second);
}

std::optional<size_t> EntityDescription::toManyIndex(const std::string& name) const {
    // A linear scan; the first match wins.
    for (size_t i = 0; i < m_toMany.size(); ++i) {
        if (m_toMany[i].name == name) return i;
    }
    return std::nullopt;
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    // The entity must already be owned by a shared_ptr, or shared_from_this throws
    // std::bad_weak_ptr.
    auto self = shared_from_this();
    return m_factory ? m_factory(self) : std::make_shared<ManagedObject>(self);
}

}  // namespace platform

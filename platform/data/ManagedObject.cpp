/*
 * Reads and writes one record's values by property name, looking each name up in the entity for
 * its index in m_values. While a context holds the record, stored values are changed through its
 * changeValue, which takes the lock and tracks the change; relationships need that context to find
 * other records. Without one, attributes can still be set, but a to-one reads as nullptr and
 * cannot be set.
 */
#include "platform/data/ManagedObject.h"

#include <cassert>

#include "platform/data/ObjectContext.h"

namespace platform {

ManagedObject::ManagedObject(std::shared_ptr<const EntityDescription> entity)
    : m_entity(std::move(entity)),
      m_values(m_entity->defaultValues()),
      m_toMany(m_entity->toManyRelationships().size()) {}

const Value& ManagedObject::value(std::string_view key) const {
    // Shared by all unknown keys, so the returned reference never dangles.
    static const Value nil;
    auto index = m_entity->propertyIndex(key);
    return index ? m_values[*index] : nil;
}

void ManagedObject::setValue(const std::string& key, const Value& value) {
    auto index = m_entity->propertyIndex(key);
    assert(index && !m_entity->properties()[*index].isToOne);
    // A to-one is refused here because only setRelatedObject checks the target's context and
    // entity.
    if (!index || m_entity->properties()[*index].isToOne) return;
    Value coerced = m_entity->properties()[*index].coerced(value);
    if (auto context = m_context.lock()) {
        context->changeValue(*this, *index, std::move(coerced));
    } else {
        // No store copy or state is kept for a record without a context; only the write count
        // moves.
        m_values[*index] = std::move(coerced);
        ++m_valueWrites;
    }
}

std::string ManagedObject::stringValue(std::string_view key) const {
    auto text = value(key).string();
    return text ? *text : std::string();
}

std::optional<Data> ManagedObject::dataValue(std::string_view key) const {
    auto bytes = value(key).data();
    return bytes ? std::optional(*bytes) : std::nullopt;
}

std::shared_ptr<ManagedObject> ManagedObject::relatedObject(const std::string& key) const {
    auto index = m_entity->propertyIndex(key);
    auto context = m_context.lock();
    if (!index || !context || !m_entity->properties()[*index].isToOne || m_values[*index].isNull())
        return nullptr;
    return context->objectWithPrimaryKey(m_entity->properties()[*index].destination,
                                         m_values[*index].integerValue());
}

bool ManagedObject::setRelatedObject(const std::string& key, const std::shared_ptr<ManagedObject>& object) {
    auto index = m_entity->propertyIndex(key);
    auto context = m_context.lock();
    if (!index || !context || !m_entity->properties()[*index].isToOne) return false;
    const PropertyDescription& property = m_entity->properties()[*index];
    // A key means something only within one context and for the destination entity.
    if (object && (object->context() != context || object->entity().name() != property.destination))
        return false;
    context->changeValue(*this, *index,
                         object ? Value(static_cast<long long>(object->primaryKey())) : Value());
    return true;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::relatedObjects(const std::string& key) const {
    auto index = m_entity->toManyIndex(key);
    if (!index) return {};
    if (auto context = m_context.lock()) return context->toManyObjects(*this, *index);
    // Without a context, only a list read earlier can be given.
    return m_toMany[*index] ? *m_toMany[*index] : std::vector<std::shared_ptr<ManagedObject>>();
}

}  // namespace platform

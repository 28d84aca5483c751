/*
 * Finds an entity by exact name, first match winning, and gives nullptr for none.
 */
#include "platform/data/ManagedObjectModel.h"

namespace platform {

std::shared_ptr<const EntityDescription> ManagedObjectModel::entity(const std::string& name) const {
    for (const auto& entity : m_entities) {
        if (entity->name() == name) return entity;
    }
    return nullptr;
}

}  // namespace platform

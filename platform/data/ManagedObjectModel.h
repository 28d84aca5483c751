#pragma once
// A data model declared in code: its entities and a version number that stores remember, so that a
// later model can tell an older store and migrate it. Built once, then only read, from any thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/data/EntityDescription.h"

namespace platform {

class ManagedObjectModel {
public:
    explicit ManagedObjectModel(int version) : m_version(version) {}

    void addEntity(std::shared_ptr<EntityDescription> entity) { m_entities.push_back(std::move(entity)); }

    int version() const { return m_version; }
    const std::vector<std::shared_ptr<EntityDescription>>& entities() const { return m_entities; }
    std::shared_ptr<const EntityDescription> entity(const std::string& name) const;

private:
    int m_version;
    std::vector<std::shared_ptr<EntityDescription>> m_entities;
};

}  // namespace platform

#include "storage/Document.h"

#include "platform/data/ObjectContext.h"
#include "storage/Page.h"
#include "storage/UploadTarget.h"

namespace folivan {

using platform::AttributeType;

std::shared_ptr<platform::EntityDescription> Document::makeEntityDescription() {
    auto entity = platform::EntityDescription::forRecordClass<Document>(entityName);
    entity->addAttribute("documentUUID", AttributeType::String, { .indexed = true });
    entity->addAttribute("documentName", AttributeType::String);
    entity->addAttribute("categoryUUID", AttributeType::String, { .indexed = true });
    entity->addAttribute("creatorDeviceId", AttributeType::String);
    entity->addAttribute("creatorDeviceName", AttributeType::String);
    entity->addAttribute("documentNumber", AttributeType::Integer64);
    entity->addAttribute("lastModified", AttributeType::Integer64);
    entity->addAttribute("stateIsReady", AttributeType::Boolean);
    entity->addAttribute("uploadTargets", AttributeType::Transformable);
    entity->addToManyRelationship("pages", "Page", "document");
    return entity;
}

std::optional<std::vector<std::shared_ptr<UploadTarget>>> Document::uploadTargets() const {
    auto archive = dataValue("uploadTargets");
    if (!archive) return std::nullopt;
    return platform::KeyedUnarchiver::unarchiveArray<UploadTarget>(*archive);
}

void Document::setUploadTargets(const std::optional<std::vector<std::shared_ptr<UploadTarget>>>& targets) {
    setValue("uploadTargets",
             targets ? platform::Value(platform::KeyedArchiver::archivedData(*targets)) : platform::Value());
}

std::vector<std::shared_ptr<Page>> Document::pages() const {
    std::vector<std::shared_ptr<Page>> pages;
    for (const auto& object : relatedObjects("pages")) {
        if (auto page = std::dynamic_pointer_cast<Page>(object)) pages.push_back(std::move(page));
    }
    return pages;
}

bool Document::deleteDocument() {
    if (auto context = this->context()) context->deleteObject(shared_from_this());
    return true;
}

void Document::prepareForDeletion() {
    // Without a store the pages are only left without a document; store maintenance removes them later.
    if (!m_store) return;
    for (const auto& page : pages()) {
        page->setStore(m_store);
        page->setDocument(nullptr);
        page->deletePage();
    }
}

}  // namespace folivan

#include "storage/Page.h"

#include "app/Log.h"
#include "platform/data/ObjectContext.h"
#include "platform/foundation/KeyedArchive.h"
#include "storage/Document.h"

namespace folivan {

using platform::AttributeType;

std::shared_ptr<platform::EntityDescription> Page::makeEntityDescription() {
    auto entity = platform::EntityDescription::forRecordClass<Page>(entityName);
    entity->addAttribute("pageUUID", AttributeType::String, { .indexed = true });
    entity->addToOneRelationship("document", "Document", "pages");
    entity->addAttribute("pageNumber", AttributeType::Integer64);
    entity->addAttribute("creatorDeviceId", AttributeType::String);
    entity->addAttribute("creatorDeviceName", AttributeType::String);
    entity->addAttribute("creatorDate", AttributeType::Integer64);
    entity->addAttribute("stateIsOriginalSaved", AttributeType::Boolean);
    entity->addAttribute("stateIsReady", AttributeType::Boolean);
    entity->addAttribute("stateIsInCloud", AttributeType::Boolean);
    entity->addAttribute("stateIsUploaded", AttributeType::Boolean);
    entity->addAttribute("initialCorners", AttributeType::Transformable);
    entity->addAttribute("originalPixelWidth", AttributeType::Integer32);
    entity->addAttribute("originalPixelHeight", AttributeType::Integer32);
    entity->addAttribute("originalOrientation", AttributeType::Integer16);
    entity->addAttribute("selectedOrientation", AttributeType::Integer16);
    entity->addAttribute("selectedCropMode", AttributeType::Boolean);
    entity->addAttribute("selectedColorMode", AttributeType::Boolean);
    entity->addAttribute("selectedWhitenMode", AttributeType::Integer16);
    entity->addAttribute("selectedSharpenMode", AttributeType::Boolean);
    entity->addAttribute("selectedCompression", AttributeType::Double);
    entity->addAttribute("selectedUploadMode", AttributeType::Integer16);
    entity->addAttribute("selectedSizeWidth", AttributeType::Double);
    entity->addAttribute("selectedSizeHeight", AttributeType::Double);
    entity->addAttribute("selectedSizeDPI", AttributeType::Double);
    entity->addAttribute("selectedSizeName", AttributeType::String);
    entity->addAttribute("selectedOcrLanguage", AttributeType::String);
    entity->addAttribute("simpleOcrData", AttributeType::String);
    entity->addAttribute("ocrWidth", AttributeType::Integer32);
    entity->addAttribute("ocrHeight", AttributeType::Integer32);
    entity->addAttribute("locationLatitude", AttributeType::Double);
    entity->addAttribute("locationLongitude", AttributeType::Double);
    entity->addAttribute("locationAltitude", AttributeType::Integer32);
    entity->addAttribute("evernoteNoteId", AttributeType::String);
    return entity;
}

std::shared_ptr<Document> Page::document() const {
    return std::dynamic_pointer_cast<Document>(relatedObject("document"));
}

bool Page::setDocument(const std::shared_ptr<Document>& document) {
    return setRelatedObject("document", document);
}

std::string Page::initialCorners() const {
    auto archive = dataValue("initialCorners");
    auto root = archive ? platform::KeyedUnarchiver::unarchiveValue(*archive) : std::nullopt;
    return root && root->string() ? *root->string() : std::string();
}

void Page::setInitialCorners(const std::string& corners) {
    setValue("initialCorners",
             corners.empty()
                 ? platform::Value()
                 : platform::Value(platform::KeyedArchiver::archivedValue(platform::Value(corners))));
}

bool Page::deletePage() {
    if (auto context = this->context()) context->deleteObject(shared_from_this());
    return true;
}

void Page::prepareForDeletion() {
    auto owner = document();
    if (!owner) return;
    auto pages = owner->pages();
    if (pages.size() == 1 && pages.front().get() == this) {
        KES_LOG("Deleting document with no pages");
        setDocument(nullptr);
        owner->deleteDocument();
    }
}

}  // namespace folivan

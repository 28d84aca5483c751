/*
 * Runs one recognition from start to end: it checks that the language file is present, loads the
 * engine, fetches the page's picture, recognises it and writes the outcome to the page. While the
 * engine works it calls back into tess_mon, which carries both the cancel flag and the delegate's
 * answer to it. The strings are shared between threads under m_mutex; the delegate pointer and the
 * two flags are atomics, read without it. Page and language must be set before processSinglePage,
 * which copies both at its start.
 */
#include "ocr/OCRTask.h"

#include "core/Log.h"
#include "ocr/OCRTaskDelegateProtocol.h"
#include "ocr/TessLanguage.h"
#include "ocr/TesseractWrapper.h"
#include "platform/graphics/Image.h"
#include "storage/CharBox.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"

namespace folivan {

// The first pointer owns the object and lives inside the deleter of the returned one, so there are
// two separate counts. m_self watches the inner count, which lets a running recognition extend the
// task's life without holding back the owner's deleter.
std::shared_ptr<OCRTask> OCRTask::make() {
    std::shared_ptr<OCRTask> task(new OCRTask);
    task->m_self = task;
    // The owner's reference is separate from the one a running recognition keeps, so that the owner
    // letting go can be told apart from the end of the task.
    return std::shared_ptr<OCRTask>(task.get(), [task](OCRTask* released) mutable {
        // Must come before the reset, which may destroy the object.
        released->ownerReleased();
        task.reset();
    });
}

OCRTask::~OCRTask() { m_delegate = nullptr; }

void OCRTask::ownerReleased() {
    if (!m_engineExists) return;
    m_cancel = true;
    KES_LOG("Cancelling OCR");
}

std::string OCRTask::langId() const {
    std::lock_guard guard(m_mutex);
    return m_langId;
}

void OCRTask::setLangId(std::string code) {
    std::lock_guard guard(m_mutex);
    m_langId = std::move(code);
}

std::string OCRTask::pageUUID() const {
    std::lock_guard guard(m_mutex);
    return m_pageUUID;
}

void OCRTask::setPageUUID(std::string uuid) {
    std::lock_guard guard(m_mutex);
    m_pageUUID = std::move(uuid);
}

std::string OCRTask::simpleOcrData() const {
    std::lock_guard guard(m_mutex);
    return m_simpleOcrData;
}

bool OCRTask::tesseractProgress(float progress) {
    OCRTaskDelegateProtocol* delegate = m_delegate;
    return delegate ? delegate->OCRprocessingProgress(*this, progress) : true;
}

// The engine takes true as the order to stop, the reverse of the delegate's answer, hence the
// negation. A progress of 42 reaches the delegate as 0.42. A cancelled task stops without asking
// the delegate.
bool OCRTask::tess_mon(void* info, int progress, int) {
    auto* task = static_cast<OCRTask*>(info);
    if (task->cancel()) {
        KES_LOG("cancelling tesseract");
        return true;
    }
    return !task->tesseractProgress(static_cast<float>(progress) / 100.0f);
}

bool OCRTask::processSinglePage() {
    // Copies, so that setting another page or language during the run cannot send this result to
    // the wrong page.
    const std::string uuid = pageUUID(), code = langId();
    KES_LOG("OCR processing start for %@", uuid);
    if (!TessLanguage::language(code)->isDownloaded()) return false;

    // Declared before the engine and its release guard, so it is destroyed after them: the guard's
    // destructor still writes to the task.
    std::shared_ptr<OCRTask> hold = m_self.lock();
    std::unique_ptr<TesseractWrapper> tesser = TesseractWrapper::initWithLanguage(code);
    if (!tesser) {
        KES_LOG("OCR failed for %@: the language could not be loaded", uuid);
        return false;
    }
    m_engineExists = true;
    // Drops the engine and then clears the flag on every way out, early returns included. After
    // the explicit reset further down, the second one does nothing.
    struct EngineRelease {
        OCRTask& task;
        std::unique_ptr<TesseractWrapper>& engine;
        ~EngineRelease() {
            engine.reset();
            task.m_engineExists = false;
        }
    } release{ *this, tesser };
    KES_LOG("Tesseract loaded");

    std::shared_ptr<Page> page = DocumentStore::pageForUUIDInAnyStore(uuid);
    std::int16_t orientation = 0;
    std::shared_ptr<platform::Image> image = page ? page->rotatedProcessedUIImage(&orientation) : nullptr;
    KES_LOG("Image loaded");
    if (image) {
        platform::Size size = image->size();
        auto boxes = tesser->ocrImage(*image, platform::Rect(0, 0, size.width, size.height), &tess_mon, this);
        // Tested before the boxes, so a result that arrives after a cancel is thrown away.
        if (cancel()) {
            KES_LOG("OCR cancelled for %@", uuid);
            return false;
        }
        // An engine that failed has said nothing about the page: what it knew before stays.
        if (!boxes) {
            KES_LOG("OCR failed for %@", uuid);
            return false;
        }
        std::string text = CharBox::concatenatedStringFromBoxes(*boxes);
        {
            std::lock_guard guard(m_mutex);
            m_simpleOcrData = text;
        }
        KES_LOG("OCR result: %@", text);
        // Looked up afresh, since the page may have gone during the recognition; the text then
        // stays only in the task.
        if ((page = DocumentStore::pageForUUIDInAnyStore(uuid))) {
            page->setSelectedOcrLanguage(code);
            page->setSimpleOcrData(text);
            page->setOcrCharBoxes(*boxes);
            page->setOcrWidth(static_cast<std::int32_t>(size.width));
            page->setOcrHeight(static_cast<std::int32_t>(size.height));
            page->setOcrOrientation(orientation);
            page->commit();
        }
    }
    KES_LOG("Releasing Tesseract");
    tesser.reset();
    KES_LOG("OCR processing finished for %@", uuid);
    return true;
}

}  // namespace folivan

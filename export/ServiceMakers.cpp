/*
 * Keeps one process-wide table of factory functions, two maps keyed by upload type and one slot
 * for Evernote, all behind a single mutex. The setters write the table; the make functions copy a
 * factory out under the lock, release it and then run the copy. An absent or empty factory gives a
 * null pointer.
 */
#include "export/ServiceMakers.h"

#include <map>
#include <mutex>

namespace folivan {
namespace {

struct Makers {
    std::mutex mutex;
    std::map<std::int32_t, ServiceMakers::PdfUploaderMaker> pdf;
    ServiceMakers::EvernoteUploaderMaker evernote;
    std::map<std::int32_t, ServiceMakers::PickerMaker> pickers;
};

// Created on first use and never deleted, so the table stays valid for threads and static
// destructors that still run while the process exits.
Makers& makers() {
    static auto* shared = new Makers;
    return *shared;
}

// The caller holds the mutex. An empty maker erases the key rather than storing an empty function,
// so setPickerMaker(3, {}) leaves no entry for 3, and a second install for 3 replaces the first.
template <class Map, class Maker>
void install(Map& map, std::int32_t type, Maker maker) {
    if (maker) {
        map[type] = std::move(maker);
    } else {
        map.erase(type);
    }
}

}  // namespace

void ServiceMakers::setPdfUploaderMaker(std::int32_t uploadType, PdfUploaderMaker maker) {
    std::lock_guard guard(makers().mutex);
    install(makers().pdf, uploadType, std::move(maker));
}

void ServiceMakers::setEvernoteUploaderMaker(EvernoteUploaderMaker maker) {
    std::lock_guard guard(makers().mutex);
    makers().evernote = std::move(maker);
}

void ServiceMakers::setPickerMaker(std::int32_t uploadType, PickerMaker maker) {
    std::lock_guard guard(makers().mutex);
    install(makers().pickers, uploadType, std::move(maker));
}

// Each maker is copied out and called without the lock, so a maker may itself ask for makers.
std::shared_ptr<PdfUploader> ServiceMakers::makePdfUploader(std::int32_t uploadType) {
    PdfUploaderMaker maker;
    {
        std::lock_guard guard(makers().mutex);
        auto found = makers().pdf.find(uploadType);
        // The iterator is good only while the lock is held, hence the copy.
        if (found != makers().pdf.end()) maker = found->second;
    }
    return maker ? maker() : nullptr;
}

std::shared_ptr<EvernoteNoteUploader> ServiceMakers::makeEvernoteUploader() {
    EvernoteUploaderMaker maker;
    {
        std::lock_guard guard(makers().mutex);
        maker = makers().evernote;
    }
    return maker ? maker() : nullptr;
}

std::shared_ptr<platform::ViewController> ServiceMakers::makePicker(std::int32_t uploadType,
                                                                    const PickerRequest& request) {
    PickerMaker maker;
    {
        std::lock_guard guard(makers().mutex);
        auto found = makers().pickers.find(uploadType);
        if (found != makers().pickers.end()) maker = found->second;
    }
    return maker ? maker(request) : nullptr;
}

void ServiceMakers::reset() {
    std::lock_guard guard(makers().mutex);
    makers().pdf.clear();
    makers().evernote = {};
    makers().pickers.clear();
}

}  // namespace folivan

/*
 * Runs one Evernote upload from start to recorded outcome, and sends deletions. uploadBody checks
 * that the destination is still pending, settles on a notebook, lets the uploader send the note,
 * then stores the result in the target, commits the document, tells the delegate and shows a
 * banner. Cancelling is honoured up to the moment of sending; the early returns before it leave
 * the target untouched.
 */
#include "export/EvernoteWorker.h"

#include <algorithm>

#include "core/Log.h"
#include "core/Settings.h"
#include "export/ServiceMakers.h"
#include "export/UploadDelegateProtocol.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BundleImage.h"
#include "storage/Document.h"
#include "storage/UploadTarget.h"
#include "ui/forms/BannerAlertController.h"

namespace folivan {

bool EvernoteWorker::uploadBody(const platform::Array&) {
    auto document = resolveDocument("Evernote");
    if (!document) return false;
    // A second task for the same destination would make a second note.
    if (!destinationIsPending(*document)) {
        KES_LOG("This target is already uploaded or failed");
        return false;
    }
    if (isCancelled()) return false;
    auto target = this->target();
    auto notebookName = target->firstPath();
    auto uploader = ServiceMakers::makeEvernoteUploader();
    if (!uploader || isCancelled()) return false;
    KES_LOG("Evernote login successful");
    // A failed listing gives nothing here rather than an empty list; both lead to the fallback
    // below.
    auto notebooks = uploader->notebookList();
    // The match is exact, including case. With "Home" and "Work" listed, a destination "Receipts"
    // falls back to "Home", the first in the service's order; with no list at all the uploader
    // gets no name and the account's default applies.
    if (notebookName && notebooks &&
        std::find(notebooks->begin(), notebooks->end(), *notebookName) != notebooks->end()) {
        uploader->setNotebook(*notebookName);
    } else {
        platform::Console::write("Evernote notebook " + notebookName.value_or("") +
                                 " not found, using default");
        if (notebooks && !notebooks->empty()) {
            uploader->setNotebook(notebooks->front());
        } else {
            uploader->setNotebook(std::nullopt);
        }
    }
    if (isCancelled()) return false;
    KES_LOG("Evernote upload transmitting to notebook %@", uploader->notebook().value_or(""));
    // A cancel that arrives while the note is sent is not acted on: the note exists, so it is recorded
    // like any other.
    bool uploaded = uploader->uploadDocument(*document);
    auto banner = std::make_shared<BannerAlertController>();
    banner->setDuration(kBannerDuration);
    banner->setIcon(platform::BundleImage::named("evernote-icon"));
    auto noteId = uploader->noteId();
    auto delegate = this->delegate();
    if (uploaded) {
        KES_LOG("Uploader complete, noteid %@", noteId.value_or(""));
        if (noteId) {
            // Set before the commit below, so the identifier and the done mark are saved together.
            target->setUploadPaths(platform::Array{ platform::Value(*noteId) });
        } else {
            KES_LOG("Evernote uploader did not return note id");
        }
        // The flag tells failure: false here, true in the other branch. The commit comes before
        // the delegate call, so the delegate finds the outcome already stored.
        document->markUploadDone(target, false);
        document->commit();
        if (delegate) delegate->uploadDone(*this);
        KES_LOG("Evernote upload for page %@ succesful", uuid());
        Settings::incrementStatsCounter("upload_auto_evernote");
        banner->setMessage(platform::localized("Evernote upload complete"));
    } else {
        if (noteId) {
            target->setUploadPaths(platform::Array{ platform::Value(*noteId) });
        } else {
            // Without an identifier there is no note to point to, so the paths are cleared.
            target->setUploadPaths(std::nullopt);
        }
        document->markUploadDone(target, true);
        document->commit();
        if (delegate) delegate->uploadTransmitError(*this, uploader->errorMessage(), uploader->shortError());
        platform::Console::write("Evernote upload for page " + uuid() + " failed!");
        banner->setMessage(platform::localized("Evernote upload failed"));
    }
    // Banners belong to the main thread; this thread waits until the block has run, so it must not
    // be the main thread itself.
    platform::DispatchQueue::main().sync([banner] { banner->displayAnimated(true); });
    // True for a failed upload too: it says the attempt was carried through and recorded, not that
    // a note exists.
    return true;
}

bool EvernoteWorker::deleteRemote(const platform::Array& arguments) {
    KES_LOG("Deleting page from evernote");
    auto uploader = ServiceMakers::makeEvernoteUploader();
    // Stays null when there is no argument, and then no request is made. The return value tells
    // nothing about the service's answer.
    const std::string* noteId = arguments.empty() ? nullptr : arguments.front().string();
    if (uploader && noteId) {
        uploader->setNoteId(*noteId);
        uploader->deleteNote();
    }
    KES_LOG("Page deleted from evernote");
    return true;
}

}  // namespace folivan

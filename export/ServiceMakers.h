#pragma once
// Where the export subsystem gets each service's uploader and destination picker. A service (Evernote,
// Dropbox, Google Drive, WebDAV) installs its makers once at start-up; a type without a maker has no
// uploader (its worker reports not connected) and no picker (its rows do nothing). Safe from any thread;
// the makers are called on the thread that asks (uploaders on the upload queue's, pickers on the main one).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ViewController;
}

namespace folivan {

class Document;

// The uploader of a service that takes a document as one PDF file (Dropbox, Google Drive, WebDAV). Used by
// one worker on the upload queue's thread.
class PdfUploader {
public:
    virtual ~PdfUploader() = default;
    // Whether the service can be used now (linked, authorised, switched on).
    virtual bool isConnected() = 0;
    virtual void setDocumentUUID(const std::string& documentUUID) = 0;
    // The place on the service from the destination's first path (a Dropbox folder path, a Drive parent
    // folder identifier, a WebDAV folder path); destination() answers what the uploader took of it, or
    // nothing when it cannot use the path.
    virtual void setDestination(const std::string& path) = 0;
    virtual std::optional<std::string> destination() const = 0;
    // Writes the document as "<export name>.pdf" (in a folder of its own, see ExportFolder), sends it and
    // returns once the service has answered; shows its own success or failure banner. True on success.
    virtual bool uploadPDF() = 0;
};

// The Evernote uploader: a note with one JPEG per page. Used by one worker on the upload queue's thread.
class EvernoteNoteUploader {
public:
    virtual ~EvernoteNoteUploader() = default;
    // The account's notebook names; nothing when they could not be fetched. Blocks.
    virtual std::optional<std::vector<std::string>> notebookList() = 0;
    // Nothing: the account's default notebook.
    virtual void setNotebook(std::optional<std::string> notebook) = 0;
    virtual std::optional<std::string> notebook() const = 0;
    // Sends the note; returns once the service has answered. True on success.
    virtual bool uploadDocument(Document& document) = 0;
    // The note made by the last upload, or the one deleteNote() removes.
    virtual std::optional<std::string> noteId() const = 0;
    virtual void setNoteId(std::string noteId) = 0;
    // The last failure, in full and in a few words for a banner.
    virtual std::string errorMessage() const = 0;
    virtual std::string shortError() const = 0;
    // Sends the deletion of noteId(); its answer is not awaited.
    virtual void deleteNote() = 0;
};

// What a picker is opened for: a folder or notebook for one document, or a category's automatic
// destination.
struct PickerRequest {
    enum class Mode { Document, Category };
    Mode mode{ Mode::Document };
    std::string documentUUID;  // Document mode
    std::string presetUUID;    // Category mode
    // The settings screen's Google Drive service, handed over in category mode; opaque here.
    std::shared_ptr<void> driveService;
};

class ServiceMakers {
public:
    using PdfUploaderMaker = std::function<std::shared_ptr<PdfUploader>()>;
    using EvernoteUploaderMaker = std::function<std::shared_ptr<EvernoteNoteUploader>()>;
    // Nothing when the picker cannot open (for Google Drive: no authorisation in the keychain).
    using PickerMaker = std::function<std::shared_ptr<platform::ViewController>(const PickerRequest&)>;

    // For upload types 2 (Dropbox), 3 (Google Drive) and 4 (WebDAV); an empty maker removes one.
    static void setPdfUploaderMaker(std::int32_t uploadType, PdfUploaderMaker maker);
    static void setEvernoteUploaderMaker(EvernoteUploaderMaker maker);
    // For upload types 1 to 4.
    static void setPickerMaker(std::int32_t uploadType, PickerMaker maker);

    // Nothing when no maker is installed for the type (or the maker makes nothing).
    static std::shared_ptr<PdfUploader> makePdfUploader(std::int32_t uploadType);
    static std::shared_ptr<EvernoteNoteUploader> makeEvernoteUploader();
    static std::shared_ptr<platform::ViewController> makePicker(std::int32_t uploadType,
                                                                const PickerRequest& request);

    // Removes every maker (tests).
    static void reset();
};

}  // namespace folivan

#pragma once
// Writes a document into the signed-in Evernote account as one note: the export name as its title and, in
// the ENML body, the name followed by one JPEG image per page; also lists the account's notebooks, finds
// one by name and deletes a note. The note store answers on the main queue, so every operation that waits
// for it sleeps on the calling thread: made for one job and used off the main thread only (the upload
// queue's thread, the notebook picker's background thread). On the main thread the waiting operations
// refuse at once.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edam/NoteStore.h"
#include "export/ServiceMakers.h"

namespace platform {
class Image;
}

namespace folivan {

class EvernoteUploader : public EvernoteNoteUploader {
public:
    static constexpr double jpegQuality = 0.5;

    static std::shared_ptr<EvernoteUploader> init() { return std::make_shared<EvernoteUploader>(); }
    // Makes the upload queue use this uploader for Evernote destinations.
    static void installMaker();

    // The account's notebook names in the service's order; nothing when they could not be listed. Waits.
    std::optional<std::vector<std::string>> notebookList() override;
    // The first notebook named exactly name, or for "" the account's default one. Waits.
    std::optional<platform::edam::Notebook> getNotebook(const std::string& name);
    // Sends the document as a note into notebook() (nothing: the account's default). Waits. True when the
    // note was created; noteId() is then the new note.
    bool uploadDocument(Document& document) override;
    // Deletes the placeholder the record names first (going on whatever comes of it), then creates the
    // note. Waits.
    std::optional<platform::edam::Note> createOrUpdateNote(const platform::edam::Note& note);
    // The image as a JPEG resource at jpegQuality, with its MD5 digest as the data's hash.
    std::optional<platform::edam::Resource> createResourceFromUIImage(
        const std::shared_ptr<platform::Image>& image);
    // Asks for the deletion of noteId() and does not wait for it.
    void deleteNote() override;

    void setNotebook(std::optional<std::string> notebook) override { m_notebook = std::move(notebook); }
    std::optional<std::string> notebook() const override { return m_notebook; }
    std::optional<std::string> noteId() const override { return m_noteId; }
    void setNoteId(std::string noteId) override { m_noteId = std::move(noteId); }
    std::string errorMessage() const override { return m_errorMessage; }
    std::string shortError() const override { return m_shortError; }

    // "&" becomes the full-width ampersand "＆"; nothing else changes.
    static std::string evernoteEncodeFix(const std::string& text);
    // The ENML body: the declarations, then the title text (escaped for XML) and the media elements.
    static std::string noteContent(const std::string& title, const std::vector<std::string>& media);
    // "<en-media type=... hash=.../>" with the 32 lower-case hexadecimal digits of the digest.
    static std::string mediaElement(const platform::edam::Resource& resource);

private:
    // Both outcome texts at once.
    void setMessages(const std::string& message) {
        m_errorMessage = message;
        m_shortError = message;
    }

    std::optional<std::string> m_notebook;
    std::optional<std::string> m_noteId;
    std::string m_errorMessage;
    std::string m_shortError;
};

}  // namespace folivan

/*
 * Turns a document UUID into a PDF on disk and returns its folder, name and path as one value.
 */
#include "export/UploadPdf.h"

#include "core/Log.h"
#include "pdf/PDFobj.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"

namespace folivan {

std::optional<UploadPdf> UploadPdf::write(const std::string& documentUUID) {
    auto document = DocumentStore::documentForUUIDInAnyStore(documentUUID);
    UploadPdf pdf;
    // A missing document leaves the folder null too, so one test below covers both failures.
    pdf.folder = document ? ExportFolder::make() : nullptr;
    if (pdf.folder) {
        pdf.name = platform::boundedFileName(document->exportName(), ".pdf");
        pdf.path = pdf.folder->fileNamed(pdf.name);
        if (PDFobj::writeDocument(*document, pdf.path, {})) {
            KES_LOG("PDF generation ok");
            return pdf;
        }
    }
    // Returning here destroys pdf, and a folder already made goes with it.
    platform::Console::write("pdf generation failed");
    return std::nullopt;
}

}  // namespace folivan

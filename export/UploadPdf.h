#pragma once
// The PDF that a service uploader sends: a document written as "<export name>.pdf" into an export folder
// of its own, which goes (with the file) when the value does. Logs "PDF generation ok", or writes
// "pdf generation failed" to the console. Any thread.

#include <memory>
#include <optional>
#include <string>

#include "export/ExportFolder.h"

namespace folivan {

struct UploadPdf {
    std::unique_ptr<ExportFolder> folder;
    std::string name;
    std::string path;

    // Nothing when the document is gone or could not be written.
    static std::optional<UploadPdf> write(const std::string& documentUUID);
};

}  // namespace folivan

#pragma once
// The worker of a service that takes the document as one PDF file (Dropbox, Google Drive, WebDAV): checks
// that the destination still waits and the service is connected, lets the service's uploader send the
// file, records the outcome on the destination with one announced commit and counts a success. Runs on
// the upload queue's thread; made by the queue for one destination and owned by its task.

#include <string>

#include "export/ServiceWorker.h"

namespace folivan {

class PdfServiceWorker : public ServiceWorker {
public:
    struct Service {
        std::int32_t type;
        const char* name;          // in log and console lines
        const char* counter;       // the usage counter of a success
        bool logsPath;             // "Upload path: %@"
        const char* afterCounter;  // a log line after the counter, or nothing
    };

    explicit PdfServiceWorker(Service service) : m_service(service) {}
    bool uploadBody(const platform::Array& arguments) override;
    std::int32_t type() const override { return m_service.type; }

private:
    const Service m_service;
};

class DropboxWorker : public PdfServiceWorker {
public:
    DropboxWorker() : PdfServiceWorker({ 2, "Dropbox", "upload_auto_dropbox", true, nullptr }) {}
};

class GoogleDriveWorker : public PdfServiceWorker {
public:
    GoogleDriveWorker()
        : PdfServiceWorker(
              { 3, "Google Drive", "upload_auto_googledrive", false, "Uploaded to Google Drive" }) {}
};

class WebDAVWorker : public PdfServiceWorker {
public:
    WebDAVWorker() : PdfServiceWorker({ 4, "WebDAV", "upload_auto_webdav", false, nullptr }) {}
};

}  // namespace folivan

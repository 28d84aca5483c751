#pragma once
// The screen of one network scanner, titled "Device Properties", opened from the import menu: it keeps
// the scanner's name, host and address and the document its scanned pages go into. For now it shows
// only that; the scanning itself is not built yet. Main thread; owned by the navigation controller.

#include <string>

#include "ui/forms/TableController.h"

namespace folivan {

class ScannerCell : public TableController {
public:
    ScannerCell(std::string name, std::string host, std::string ip);

    const std::string& name() const { return m_name; }
    const std::string& host() const { return m_host; }
    const std::string& ip() const { return m_ip; }
    // Empty: the scanned pages make a new document.
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }

    void buildTableContents() override;

private:
    std::string m_name;
    std::string m_host;
    std::string m_ip;
    std::string m_documentUUID;
};

}  // namespace folivan

#pragma once
// A network scanner as the import menu sees it: its name, host and address, the mark of a scanner the
// user has not opened yet, and the scanner's own screen. The application wraps the scanner list's
// devices in it (the scanner client lies above the capture folder). Main thread; shared by the menu
// and the list that made it.

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace folivan {

class ImportScanner {
public:
    virtual ~ImportScanner() = default;
    virtual std::string name() const = 0;
    virtual std::string host() const = 0;
    virtual std::string ip() const = 0;
    virtual bool isNew() const = 0;
    // Stores the mark; the scanner list then delivers its devices again.
    virtual void setNew(bool isNew) = 0;
    // The scanner's screen, whose scanned pages go into documentUUID (empty: a new document).
    virtual std::shared_ptr<platform::ViewController> scannerScreen(const std::string& documentUUID) = 0;
};

}  // namespace folivan

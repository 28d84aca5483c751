#pragma once
// The client side of the network scanner protocol: keeps the scan jobs, sends the four requests
// (capabilities, create job, retrieve image, cancel) through its transport, turns SOAP replies, faults
// and DIME images into calls of one listener, and fronts discovery. Jobs are plain records it allocates
// and frees. Main thread only; owned by whoever made it (the scanner list, the scanner screen).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "scanner/HPScanDelegate.h"
#include "scanner/HPScanProtocol.h"
#include "scanner/dime_data.h"

namespace platform {
class Timer;
}

namespace folivan {

class HPScanMDNS;
class HPScanNET;
class HPScanXML;

class HPScan : public HPScanProtocol {
public:
    static constexpr double cancelConfirmationSeconds = 10;
    // A scanner tells what it offers at once: one silent this long after the question, or not done
    // telling within elementsWholeSeconds, does not answer.
    static constexpr double elementsReplySeconds = 10;
    static constexpr double elementsWholeSeconds = 20;
    static constexpr int maxImagesPerJob = 500;
    static constexpr size_t maxDimeRecords = 10000;
    // The error code of a reply that is not well-formed XML or breaks the parser's bounds.
    static constexpr int protocolError = 10;

    HPScan();
    ~HPScan() override;
    HPScan(const HPScan&) = delete;
    HPScan& operator=(const HPScan&) = delete;

    void deviceLookup();
    void stopDeviceLookup();
    void connect(const std::string& host, int port);
    void disconnect();

    // A new job at the end of the list with the default ticket; none when memory is exhausted.
    HPScanJob* newScanJob();
    void scan(HPScanJob* job);
    void retieveJob(HPScanJob* job);
    void cancelScanJob(HPScanJob* job);
    void cancelAllJobs();
    void getElements();
    HPScanJob* getJobById(int jobId) const;
    void discardScanJob(HPScanJob* job);
    void discardAllJobs();

    void getMessage(const std::uint8_t* body, size_t length, const HPScanHTTP& http) override;
    void exchangeFailed() override;
    void handleXML(const std::uint8_t* body, size_t length, const HPScanHTTP& http);
    void handleDIME(const std::uint8_t* body, size_t length, const HPScanHTTP& http);
    // Reads the record at position of the body into dime; answers 0, or the error code 8 or 9 when the
    // record is not one whole DIME record inside the body.
    int readDIME(dime_data* dime, const std::uint8_t* body, size_t length, std::uint64_t position);
    void discardDIME(dime_data* dime);

    HPScanDelegate* delegate() const { return m_delegate; }
    void setDelegate(HPScanDelegate* delegate) { m_delegate = delegate; }
    HPScanJob* pendingJob() const { return m_pendingJob; }
    HPScanNET* net() const { return m_net.get(); }
    HPScanXML* xml() const { return m_xml.get(); }
    HPScanMDNS* mdns() const { return m_mdns.get(); }

private:
    // What the engine remembers of a job beyond its ticket.
    struct JobState {
        bool cancelSent{ false };
        int images{ 0 };
        std::shared_ptr<platform::Timer> cancelTimer;
    };
    void error(int code, const std::string& text);
    bool isListed(const HPScanJob* job) const;
    HPScanJob* firstJobAwaitingId() const;

    std::unique_ptr<HPScanXML> m_xml;
    std::unique_ptr<HPScanMDNS> m_mdns;
    std::unique_ptr<HPScanNET> m_net;
    HPScanDelegate* m_delegate{ nullptr };
    HPScanJob* m_pendingJob{ nullptr };
    std::map<const HPScanJob*, JobState> m_jobStates;
};

}  // namespace folivan

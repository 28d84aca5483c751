#pragma once
// The screen of one network scanner, titled "Device Properties", opened from the import menu: it connects
// to the scanner, shows its model and state, offers the scan settings the scanner supports (source,
// colour, resolution, quality) and keeps them in a scan ticket, polls the scanner every 5 seconds while
// idle, runs a scan and hands its JPEG images to a ScanView, and reports failures in a banner; a scanner
// that fails to answer several times in a row is said not to answer, with a row to try again. It listens
// to its own protocol engine. Leaving the screen (other than for its own viewer) ends any scan, the
// connection and the polling. Main thread only; owned by the navigation controller.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "scanner/HPScanDelegate.h"
#include "scanner/HPScanElements.h"
#include "scanner/HPScanJob.h"
#include "ui/forms/SegmentedCell.h"
#include "ui/forms/TableController.h"

namespace platform {
class Timer;
}

namespace folivan {

class BannerAlertController;
class HPScan;
class ScanView;

class ScannerCell : public TableController, public HPScanDelegate {
public:
    static constexpr int defaultPort = 8289;
    static constexpr double pollSeconds = 5.0;
    static constexpr double acceptanceSeconds = 10.0;
    static constexpr double bannerSeconds = 10.0;
    // Exchanges in a row without a proper answer (no connection, silence, a reply that cannot be read)
    // after which the screen says the scanner does not answer and stops asking until the person retries.
    static constexpr int maxFailures = 3;
    // A question of the polls that has brought neither the capabilities nor a failure this long after it
    // was asked (a reply of another kind, a question that could not go out) counts as a failed exchange:
    // the polls never stop on one reply.
    static constexpr double answerSeconds = 30;
    // An image larger than this is not collected: a scanner cannot make us hold unbounded data.
    static constexpr size_t maxImageBytes = 64 * 1024 * 1024;
    // The largest image this screen collects (maxImageBytes unless set); main thread.
    void setMaxImageBytes(size_t bytes) { m_maxImageBytes = bytes; }

    ScannerCell() : ScannerCell("", "", "") {}
    ScannerCell(std::string name, std::string host, std::string ip);
    ~ScannerCell() override;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& host() const { return m_host; }
    void setHost(std::string host) { m_host = std::move(host); }
    const std::string& ip() const { return m_ip; }
    void setIp(std::string ip) { m_ip = std::move(ip); }
    // Empty: the scanned pages make a new document.
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }

    // The port scanners listen on: the configuration's "scanner_port", else 8289.
    static int scannerPort();

    void connect();
    void disconnect();
    void getElements();
    void timedGetElements();
    void scan();
    void scanTimedOut();
    void cancelScan();
    void setScanState(bool idle);
    void scanButtonTouched();
    void buildTableContents() override;
    void handleError(int code, const std::string& readableError);
    // The "Try Again" row of a scanner that did not answer: asks it afresh.
    void tryAgain();

    void sourceRowTapped(SegmentedCell& row);
    void colorRowTapped(SegmentedCell& row);
    void dpiRowTapped(SegmentedCell& row);
    void qualityRowTapped(SegmentedCell& row);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    void hpScanConnected(HPScan*, bool connected) override;
    void hpScanError(HPScan*, int error, const std::string& readableError) override;
    void hpScanJobResponse(HPScan*, HPScanJob* job) override;
    void hpScanJobMessageBegin(HPScan*, HPScanJob* job) override;
    void hpScanJobGet(HPScan*, HPScanJob* job, const char* type, const std::uint8_t* data, size_t size,
                      bool isEnd) override;
    void hpScanJobCancel(HPScan*, HPScanJob* job) override;
    void hpScanJobComplete(HPScan*, HPScanJob* job) override;
    void hpScanJobDiscarded(HPScan*, HPScanJob* job) override;
    void hpScanScannerElements(HPScan*, const HPScanElements* elements) override;

    // What tests look at.
    HPScan* engine() const { return m_hpScan.get(); }
    const HPScanJob& scanProperties() const { return m_scanProperties; }
    const HPScanElements& scanElements() const { return m_scanElements; }
    const std::shared_ptr<platform::BarButtonItem>& scanButton() const { return m_scanButton; }
    const std::shared_ptr<ScanView>& scanView() const { return m_scanView; }
    bool isConnected() const { return m_isConnected; }
    bool isScanning() const { return m_scanning; }
    bool isWaiting() const { return m_waiting; }
    bool isNotAnswering() const { return m_notAnswering; }

private:
    std::shared_ptr<ScannerCell> self();
    bool scannerIsProcessing() const { return m_scanElements.state == HPScanStateProcessing; }
    bool scannerReported() const { return m_isConnected && m_scanElements.state != nullptr; }
    // The ticket's source record in elements: the feeder for "ADF", else the platen.
    const HPScanSource& ticketSource(const HPScanElements& elements) const;
    // The ticket's document and scan region become the source's largest, no taller than the platen.
    void applySourceSize(const HPScanElements& elements);
    // The scan ended early: the viewer, when there is one, gets its buttons with cropping allowed.
    void endViewer();
    // On the scanned-page viewer while it is up, otherwise on this screen; answers the banner shown.
    std::shared_ptr<BannerAlertController> showBanner(const std::string& message);
    // An exchange brought no proper answer: said with message (none: nothing said) and asked again at the
    // pace of the polls, until maxFailures in a row.
    void exchangeFailed(const std::string& message);
    // Says that the scanner fails to answer, in place of what was said of it last, unless that is it.
    void showFailureBanner(const std::string& message);
    void dropImage();
    // Counts a page of the scan that could not be taken (not a JPEG, too large) and drops its data.
    void skipImage();
    // Tells the user how many pages of the scan could not be read, once, when there were any.
    void reportUnreadablePages();
    void stopPolling();
    // Counts the question just asked as failed unless its answer, or the failure, comes within
    // answerSeconds.
    void awaitAnswer();
    // The next poll (or, without a connection, the next connect) in pollSeconds, unless one is due.
    void schedulePoll();
    // Ends the scan in progress (if any), the connection and the polling.
    void leave();

    std::string m_name;
    std::string m_host;
    std::string m_ip;
    std::string m_documentUUID;
    std::unique_ptr<HPScan> m_hpScan;
    HPScanElements m_scanElements{};
    HPScanJob m_scanProperties{};
    std::shared_ptr<platform::BarButtonItem> m_scanButton;
    std::shared_ptr<ScanView> m_scanView;
    std::vector<std::uint8_t> m_imageData;
    size_t m_maxImageBytes{ maxImageBytes };
    std::shared_ptr<platform::Timer> m_pollTimer;
    std::shared_ptr<platform::Timer> m_answerTimer;
    std::shared_ptr<platform::Timer> m_timeoutTimer;
    bool m_isConnected{ false };
    bool m_scanning{ false };
    bool m_waiting{ false };
    bool m_pending{ false };
    bool m_writingImage{ false };
    // The rest of an image that was refused (too large) is passed over up to its last record.
    bool m_skippingImage{ false };
    int m_unreadablePages{ 0 };
    bool m_defaultsSet{ false };
    bool m_elementsReceived{ false };
    // A scan was started and has not ended yet by completion, error, time-out or cancel.
    bool m_jobActive{ false };
    // The disconnect under way is ours, not a lost connection.
    bool m_disconnectRequested{ false };
    int m_failures{ 0 };
    // Given up after maxFailures: no polls until tryAgain() or the screen shows anew.
    bool m_notAnswering{ false };
    // The banner about the failures, which leaves when the scanner answers properly.
    std::weak_ptr<BannerAlertController> m_failureBanner;
};

}  // namespace folivan

/*
 * Runs the screen of one network scanner: it connects, polls for what the scanner offers, lets the
 * user choose settings and carries a scan through to a ScanView. viewWillAppear starts the
 * connection, and the engine's reports return through the hpScan methods; outside a scan, a good
 * reply schedules the next poll. A scan moves from m_waiting (asked for) to m_scanning (accepted),
 * image data gathers in m_imageData over several calls, and each readable picture goes to the
 * viewer. Failures in a row are counted in m_failures until the screen gives up and offers a
 * retry. Timers and queued blocks hold the screen weakly.
 */
#include "scanner/ScannerCell.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DiagnosticsClient.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "scanner/HPScan.h"
#include "scanner/HPScanNET.h"
#include "scanner/ScanView.h"
#include "ui/forms/BannerAlertController.h"
#include "ui/forms/LabelCell.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/TableSection.h"

namespace folivan {

using platform::localized;

namespace {

// m_scanProperties and the jobs copied from it hold bare pointers to these texts. That works
// because string literals live as long as the process; a temporary string put there would dangle.
constexpr const char* sourceFeeder = "ADF";
constexpr const char* sourcePlaten = "Platen";
constexpr const char* colorRGB = "RGB24";
constexpr const char* colorGray = "GrayScale8";
constexpr const char* colorBlackAndWhite = "BlackandWhite1";

// Compares contents, as the pointers may come from different places. A null equals nothing, not
// even another null, so an unset property matches none of the names above.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Only the label is localized here. A value that is itself a word, such as a state, must be
// localized by the caller; names and models are shown as they come.
std::string joined(const std::string& label, const std::string& value) {
    return platform::format("%@: %@", localized(label), value);
}

}  // namespace

ScannerCell::ScannerCell(std::string name, std::string host, std::string ip)
    : m_name(std::move(name)), m_host(std::move(host)), m_ip(std::move(ip)) {
    setTitle(localized("Device Properties"));
}

ScannerCell::~ScannerCell() {
    if (m_pollTimer) m_pollTimer->invalidate();
    if (m_answerTimer) m_answerTimer->invalidate();
    if (m_timeoutTimer) m_timeoutTimer->invalidate();
    if (m_hpScan) {
        // The engine's last reports must not reach a screen that is going.
        m_hpScan->setDelegate(nullptr);
        m_hpScan->net()->setDelegate(nullptr);
        m_hpScan->disconnect();
    }
}

std::shared_ptr<ScannerCell> ScannerCell::self() {
    return std::static_pointer_cast<ScannerCell>(shared_from_this());
}

int ScannerCell::scannerPort() {
    auto port = platform::Configuration::integer("scanner_port");
    // Accepts 1 to 65535 and checks the range before narrowing to int. A missing entry, 0 or 70000
    // gives defaultPort.
    return port && *port > 0 && *port < 65536 ? static_cast<int>(*port) : defaultPort;
}

// MARK: - Screen steps

void ScannerCell::viewDidLoad() {
    TableController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
    setTitle(localized("Device Properties"));
    // Named after this screen's long title, the scanned-page viewer's back button would push the viewer's
    // title off the middle of a phone's bar.
    navigationItem().setBackBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Back"), platform::BarButtonItem::Style::Plain, platform::BarButtonItem::Action()));
    // The screen owns the button, so the button's action may hold the screen only weakly.
    std::weak_ptr<ScannerCell> weak = self();
    m_scanButton = std::make_shared<platform::BarButtonItem>(
        localized("Acquire"), platform::BarButtonItem::Style::Plain, [weak](platform::BarButtonItem&) {
            if (auto screen = weak.lock()) screen->scanButtonTouched();
        });
}

void ScannerCell::viewWillAppear(bool animated) {
    if (auto navigation = navigationController()) view()->setFrame(navigation->view()->bounds());
    navigationItem().setRightBarButtonItem(m_scanButton);
    // viewWillDisappear lets a scan go on beneath the viewer, so one may still be running when the
    // user comes back here; returning ends it.
    if (m_scanning) cancelScan();
    // A screen shown anew asks afresh, however the scanner answered before.
    m_failures = 0;
    m_notAnswering = false;
    buildTableContents();
    TableController::viewWillAppear(animated);
    connect();
}

void ScannerCell::viewWillDisappear(bool animated) {
    TableController::viewWillDisappear(animated);
    m_waiting = false;
    auto navigation = navigationController();
    // When the viewer is what covers this screen, its pages are still arriving, so connection and
    // job stay up. Any other way of leaving, including to a screen pushed by someone else, ends
    // them.
    const bool underViewer = m_scanView && navigation && navigation->topViewController() == m_scanView;
    if (!underViewer) leave();
}

void ScannerCell::leave() {
    stopPolling();
    if (m_timeoutTimer) m_timeoutTimer->invalidate();
    m_timeoutTimer.reset();
    // The flags fall before disconnect(), so that its report in hpScanConnected is not taken for a
    // scan that was lost.
    if (m_scanning || m_jobActive) {
        // The engine's disconnect below cancels every job it still has.
        m_scanning = false;
        m_jobActive = false;
        m_scanView.reset();
    }
    dropImage();
    disconnect();
}

void ScannerCell::stopPolling() {
    if (m_pollTimer) m_pollTimer->invalidate();
    m_pollTimer.reset();
    if (m_answerTimer) m_answerTimer->invalidate();
    m_answerTimer.reset();
    // Also stops a block that schedulePoll has queued but that has not run yet: it checks this
    // flag before making its timer.
    m_pending = false;
}

// MARK: - Connection

void ScannerCell::connect() {
    // Until the scanner has reported, there is nothing to scan with, so the button waits for
    // setScanState. A scan under way keeps it enabled for cancelling.
    if (m_scanButton) m_scanButton->setEnabled(m_scanning || m_waiting);
    if (m_isConnected) return;
    if (!m_hpScan) m_hpScan = std::make_unique<HPScan>();
    m_hpScan->setDelegate(this);
    // Forgets an earlier wish to disconnect, so that a failure of this attempt is counted as one.
    m_disconnectRequested = false;
    KES_LOG("Connecting to network scanner...");
    // The address, not the announced name: a ".local" name would need a resolver module and a
    // blocking look-up, and the scanner takes its address in the Host header as well.
    m_hpScan->connect(m_ip.empty() ? m_host : m_ip, scannerPort());
}

void ScannerCell::disconnect() {
    if (!m_hpScan) return;
    // Set before the call, so that the report that follows is recognised as wanted and starts no
    // new attempt.
    m_disconnectRequested = true;
    m_hpScan->disconnect();
}

void ScannerCell::hpScanConnected(HPScan*, bool connected) {
    m_isConnected = connected;
    if (connected) {
        if (m_hpScan) m_hpScan->getElements();
        awaitAnswer();
        return;
    }
    // Read before it is reset below. Three cases follow: a requested disconnect only updates the
    // screen; an idle connection that breaks counts as a failed exchange; one that breaks during a
    // scan also shows the lost-connection message and closes the viewer's scan.
    const bool requested = m_disconnectRequested;
    const bool lost = !requested && (m_waiting || m_scanning || m_jobActive);
    m_disconnectRequested = false;
    stopPolling();
    if (lost) {
        if (m_timeoutTimer) m_timeoutTimer->invalidate();
        m_waiting = false;
        m_scanning = false;
        m_jobActive = false;
        dropImage();
        setScanState(true);
        handleError(0, "Connection to the device was lost.");
    }
    // A connection refused, timed out, broken or ended by a silent scanner.
    if (!requested) exchangeFailed("");
    // Comes last because setScanState above may have enabled the button, and without a connection
    // there is nothing it could start.
    if (m_scanButton) m_scanButton->setEnabled(false);
    buildTableContents();
}

void ScannerCell::exchangeFailed(const std::string& message) {
    // Once the screen has given up, late failures are ignored until tryAgain or a new appearance
    // clears the flag.
    if (m_notAnswering) return;
    // A failure below the limit leads to another poll; the one that reaches maxFailures ends
    // polling. An empty message means the attempt failed without anything to tell the user yet.
    if (++m_failures < maxFailures) {
        if (!message.empty()) showFailureBanner(localized(message));
        schedulePoll();
        return;
    }
    KES_LOG("No proper answer from the scanner %d times in a row", m_failures);
    // Set before disconnect(), so that a failure reported on the way down does not start the count
    // again.
    m_notAnswering = true;
    stopPolling();
    if (m_isConnected) disconnect();
    showFailureBanner(localized("The scanner does not answer."));
    buildTableContents();
}

void ScannerCell::tryAgain() {
    KES_LOG("Trying the scanner again");
    // Without the reset the count would still stand at the limit, and the first new failure would
    // give up at once.
    m_failures = 0;
    m_notAnswering = false;
    if (auto banner = m_failureBanner.lock()) banner->dismissAnimated(true);
    buildTableContents();
    if (m_isConnected)
        getElements();
    else
        connect();
}

// MARK: - Capabilities and polling

const HPScanSource& ScannerCell::ticketSource(const HPScanElements& elements) const {
    // Anything but the feeder, including a source not yet chosen, counts as the platen.
    return same(m_scanProperties.inputSource, sourceFeeder) ? elements.adf : elements.platen;
}

void ScannerCell::applySourceSize(const HPScanElements& elements) {
    const HPScanSource& source = ticketSource(elements);
    // The height is the smaller of the source's and the platen's. A feeder of 2550 by 4200 beside
    // a platen 3508 high gives 2550 by 3508; for the platen itself the limit changes nothing.
    std::uint32_t height = source.maxHeight;
    // A platen that reports no size sets no bound.
    if (elements.platen.maxHeight != 0 && height > elements.platen.maxHeight)
        height = elements.platen.maxHeight;
    m_scanProperties.documentWidth = static_cast<std::int32_t>(source.maxWidth);
    m_scanProperties.scanRegionWidth = static_cast<std::int32_t>(source.maxWidth);
    m_scanProperties.documentHeight = static_cast<std::int32_t>(height);
    m_scanProperties.scanRegionHeight = static_cast<std::int32_t>(height);
}

void ScannerCell::hpScanScannerElements(HPScan*, const HPScanElements* elements) {
    // A reply can arrive after the connection was given up; it must not restart polling.
    if (!m_isConnected || !elements) return;
    // A good reply ends the row of failures, so only consecutive ones lead to giving up.
    m_failures = 0;
    if (auto banner = m_failureBanner.lock()) banner->dismissAnimated(true);
    const HPScanElements& e = *elements;
    // The source is chosen on the first reply and again when paper appears in or leaves the
    // feeder. In between the user's choice stands: with paper loaded, picking "Flatbed" survives
    // the following polls.
    if (!m_elementsReceived || e.adf.hasPaper != m_scanElements.adf.hasPaper) {
        // Only the feeder's paper decides: whether a platen exists depends on how the reply is laid out.
        m_scanProperties.inputSource = e.adf.hasPaper ? sourceFeeder : sourcePlaten;
    }
    m_elementsReceived = true;
    const HPScanSource& source = ticketSource(e);
    // Set once, because replies keep coming and would otherwise undo what the user picked in the
    // rows.
    if (!m_defaultsSet) {
        if (source.resolutionWidth != 0) {
            // A source of 1200 starts at 300, one of 200 at 200. A reported 0 leaves the
            // resolution unset, and scan() then falls back to the engine's default.
            const auto dpi = static_cast<std::int32_t>(std::min<std::uint32_t>(source.resolutionWidth, 300));
            m_scanProperties.resolutionWidth = dpi;
            m_scanProperties.resolutionHeight = dpi;
        }
        if (e.hasRGB24) {
            m_scanProperties.colorFormat = colorRGB;
        } else if (e.hasGrayScale8) {
            m_scanProperties.colorFormat = colorGray;
        } else {
            KES_LOG("Unknown color format");
            handleError(0, "Device doesn't have supported output color format.");
            // A requested disconnect, so no poll follows. m_defaultsSet is still false, so a later
            // reply goes through this choice again.
            disconnect();
            return;
        }
        m_scanProperties.compressionQuality = e.hasQualityFactor ? 10 : 0;
        m_defaultsSet = true;
    }
    // Checked before the reply is stored, so m_scanElements holds only replies that passed both
    // this and the colour check.
    if (!e.hasJFIF) {
        KES_LOG("No JFIF");
        handleError(0, "Device doesn't support JFIF output format.");
        disconnect();
        return;
    }
    applySourceSize(e);
    m_scanProperties.imageFormat = "jfif";
    m_scanProperties.contentType = "Auto";
    m_scanProperties.documentSizeAutoDetect = "false";
    m_scanProperties.autoExposure = "false";
    m_scanProperties.retivalTimeout = 300;
    m_scanProperties.disablePostProcessing = "false";
    m_scanElements = e;
    std::weak_ptr<ScannerCell> weak = self();
    platform::DispatchQueue::main().async([weak] {
        if (auto screen = weak.lock()) screen->buildTableContents();
    });
    // During a scan the button follows the job, and no further question is sent. Polling resumes
    // through getElements() when the job is discarded or fails.
    if (m_scanning || m_waiting) return;
    setScanState(!scannerIsProcessing());
    schedulePoll();
}

void ScannerCell::schedulePoll() {
    // The question before is answered or has failed.
    if (m_answerTimer) m_answerTimer->invalidate();
    m_answerTimer.reset();
    // m_pending covers both the queued block and the running timer, so calling this twice still
    // gives one poll.
    if (m_pending) return;
    m_pending = true;
    std::weak_ptr<ScannerCell> weak = self();
    platform::DispatchQueue::main().async([weak] {
        auto screen = weak.lock();
        if (!screen || !screen->m_pending) return;
        // The timer fires once. The next poll is scheduled only by a reply or a failure, so
        // questions do not pile up at a slow scanner.
        screen->m_pollTimer = platform::RunLoop::main().schedule(pollSeconds, false, [weak] {
            if (auto again = weak.lock()) again->timedGetElements();
        });
    });
}

void ScannerCell::timedGetElements() {
    // Cleared before asking, or schedulePoll would take this poll as still outstanding and
    // schedule no other.
    m_pending = false;
    m_pollTimer.reset();
    // A connection lost while the screen showed is tried again at the pace of the polls.
    if (!m_isConnected) return connect();
    getElements();
}

void ScannerCell::getElements() {
    // A refused question leaves no timer behind, so whoever ends the scan must lower its flags
    // before calling this.
    if (!m_hpScan || !m_isConnected || m_scanning || m_waiting) return;
    m_hpScan->getElements();
    awaitAnswer();
}

void ScannerCell::awaitAnswer() {
    // Each question replaces the previous deadline. schedulePoll removes it when a reply or
    // failure comes, and stopPolling when the screen stops asking.
    if (m_answerTimer) m_answerTimer->invalidate();
    std::weak_ptr<ScannerCell> weak = self();
    m_answerTimer = platform::RunLoop::main().schedule(answerSeconds, false, [weak] {
        auto screen = weak.lock();
        if (!screen) return;
        screen->m_answerTimer.reset();
        // A scan asked for since speaks for itself.
        if (screen->m_scanning || screen->m_waiting) return;
        KES_LOG("No answer from the scanner within %d seconds", static_cast<int>(answerSeconds));
        screen->exchangeFailed("");
    });
}

// MARK: - Scanning

void ScannerCell::scanButtonTouched() {
    // One button serves both purposes. Outside a scan, a tap while the scanner reports itself busy
    // does nothing.
    if (m_scanning) {
        cancelScan();
    } else if (!scannerIsProcessing()) {
        scan();
    }
}

void ScannerCell::scan() {
    if (!m_hpScan || !m_isConnected || m_scanning) return;
    HPScanJob* job = m_hpScan->newScanJob();
    if (!job) return;
    // Taken before the job is overwritten, since the engine's own values are needed below for
    // whatever the scanner did not report.
    const HPScanJob defaults = *job;
    // Copying m_scanProperties replaces the whole structure, so the link the engine put in the job
    // is saved and put back.
    HPScanJob* next = job->next;
    *job = m_scanProperties;
    job->jobID = 0;
    job->next = next;
    // A scanner that reported no resolution or size scans at the engine's defaults rather than at 0.
    if (job->resolutionWidth == 0 || job->resolutionHeight == 0) {
        job->resolutionWidth = defaults.resolutionWidth;
        job->resolutionHeight = defaults.resolutionHeight;
    }
    // If either side is missing, both come from the defaults, so a reported width of 2550 with a
    // height of 0 does not end up in a mixed size.
    if (job->documentWidth == 0 || job->documentHeight == 0) {
        job->documentWidth = job->scanRegionWidth = defaults.documentWidth;
        job->documentHeight = job->scanRegionHeight = defaults.documentHeight;
    }
    KES_LOG(" ");
    KES_LOG("Scanning from source: %s", job->inputSource ? job->inputSource : "");
    KES_LOG("\tWith dimensions: %dx%d", job->documentWidth, job->documentHeight);
    KES_LOG("\tWith resolution: %dx%d", job->resolutionWidth, job->resolutionHeight);
    KES_LOG("\tWith color format: %s", job->colorFormat ? job->colorFormat : "");
    KES_LOG(" ");
    // Both flags are up before the engine gets the job, so a report that comes during the call
    // finds the right state. m_waiting lasts until the job is accepted, m_jobActive until it is
    // complete.
    m_waiting = true;
    m_jobActive = true;
    m_unreadablePages = 0;
    setScanState(false);
    if (m_timeoutTimer) m_timeoutTimer->invalidate();
    std::weak_ptr<ScannerCell> weak = self();
    // Limits only the wait for acceptance: hpScanJobResponse stops this timer, so a long scan is
    // not cut short by it.
    m_timeoutTimer = platform::RunLoop::main().schedule(acceptanceSeconds, false, [weak] {
        if (auto screen = weak.lock()) screen->scanTimedOut();
    });
    m_hpScan->scan(job);
}

void ScannerCell::scanTimedOut() {
    m_timeoutTimer.reset();
    if (m_scanning || !m_waiting) return;
    m_jobActive = false;
    setScanState(true);
    if (m_hpScan) m_hpScan->cancelAllJobs();
    handleError(0, "Scan operation timed out.");
}

void ScannerCell::cancelScan() {
    if (m_scanButton) m_scanButton->setEnabled(false);
    navigationItem().setHidesBackButton(false);
    if (auto navigation = navigationController()) navigation->refreshBars();
    m_waiting = false;
    m_jobActive = false;
    // Only an accepted scan has jobs to cancel here. m_scanning stays set on purpose of the later
    // report: hpScanJobDiscarded lowers it, sets the button anew and starts polling again.
    if (m_isConnected && m_scanning && m_hpScan) {
        m_hpScan->cancelAllJobs();
        m_scanView.reset();
    }
}

// Sets title, button and back button together. A job still waiting shows "Cancel" disabled with
// the back button visible; a running one shows "Cancel" enabled with the back button hidden; idle
// shows "Acquire", enabled once the scanner has reported.
void ScannerCell::setScanState(bool idle) {
    navigationItem().setHidesBackButton(!idle && m_scanning);
    if (m_scanButton) {
        m_scanButton->setTitle(localized(idle ? "Acquire" : "Cancel"));
        // Only a scanner that told what it offers is given a scan: a reply that could not be read says
        // nothing of it.
        m_scanButton->setEnabled(m_scanning || (idle && scannerReported()));
    }
    if (auto navigation = navigationController(); navigation && navigation->topViewController().get() == this)
        navigation->refreshBars();
}

void ScannerCell::hpScanJobResponse(HPScan*, HPScanJob*) {
    // The job was accepted. The flag must be up before setScanState, which enables "Cancel" and
    // hides the back button only while it is set.
    m_scanning = true;
    m_waiting = false;
    if (m_timeoutTimer) m_timeoutTimer->invalidate();
    m_timeoutTimer.reset();
    setScanState(false);
    if (m_scanButton) m_scanButton->setEnabled(true);
    buildTableContents();
}

void ScannerCell::dropImage() {
    m_imageData.clear();
    // Clearing alone keeps the capacity, and a scanned page can be large, so the memory is asked
    // back as well.
    m_imageData.shrink_to_fit();
    m_writingImage = false;
    m_skippingImage = false;
}

void ScannerCell::skipImage() {
    // Images that arrive after the scan has ended are dropped without counting, as the user no
    // longer expects them.
    if (m_scanning) ++m_unreadablePages;
    dropImage();
}

void ScannerCell::reportUnreadablePages() {
    // Reads and zeroes the count in one step. An error can lead here twice, through handleError
    // and endViewer, and the second time there is nothing left to report.
    const int count = std::exchange(m_unreadablePages, 0);
    if (count == 0) return;
    showBanner(count == 1 ? localized("1 scanned page could not be read.")
                          : platform::format(localized("%d scanned pages could not be read."), count));
}

void ScannerCell::hpScanJobMessageBegin(HPScan*, HPScanJob*) {
    // An image the previous message left open never ends: it is not joined to this message's data.
    dropImage();
}

void ScannerCell::hpScanJobGet(HPScan*, HPScanJob* job, const char* type, const std::uint8_t* data,
                               size_t size, bool isEnd) {
    KES_LOG("HPSCAN Data: %d", job ? job->jobID : 0);
    // The rest of an oversized image is thrown away up to its last piece; the next image then
    // starts normally.
    if (m_skippingImage) {
        if (isEnd) m_skippingImage = false;
        return;
    }
    if (!m_writingImage) {
        // The type is looked at only when an image begins. Later pieces are added whatever type
        // they name, until one is marked as the end.
        if (!same(type, "image/jpeg")) return;
        m_imageData.clear();
        m_writingImage = true;
    }
    // Written as a subtraction because a sum could wrap around. It cannot go below zero, since
    // this check keeps the gathered size within the limit: with a limit of 100 and 70 held, a
    // piece of 30 fits and one of 31 does not.
    if (size > m_maxImageBytes - m_imageData.size()) {
        KES_LOG("Image larger than %d bytes skipped", static_cast<int>(m_maxImageBytes));
        skipImage();
        // Set after skipImage(), which clears it. If the piece was the last one, nothing remains
        // to be skipped.
        m_skippingImage = !isEnd;
        return;
    }
    // A piece without data adds nothing but may still mark the end.
    if (data && size) m_imageData.insert(m_imageData.end(), data, data + size);
    if (!isEnd) return;
    if (m_scanning) {
        KES_LOG("ScannerCell scan complete");
        std::string error;
        auto image = platform::JpegCodec::decode(m_imageData.data(), m_imageData.size(), &error);
        // A page that cannot be decoded is counted and left out, and the scan goes on with the
        // next one.
        if (!image) {
            KES_LOG("Scanned image skipped, not a JPEG picture: %@", error);
            skipImage();
            return;
        }
        // The viewer is made for the first readable page, so a scan that yields none never opens
        // it. m_scanView is set before the push because viewWillDisappear compares the top screen
        // with it to keep the connection.
        if (!m_scanView) {
            m_scanView = std::make_shared<ScanView>();
            m_scanView->setHomeController(self());
            m_scanView->setDocumentUUID(m_documentUUID);
            // Grey and black-and-white pages are converted before import; RGB pages go as they
            // are.
            m_scanView->setConvertImageToNativeFormat(!same(m_scanProperties.colorFormat, colorRGB));
            if (auto navigation = navigationController()) navigation->pushViewController(m_scanView, true);
        }
        m_scanView->scanImage(image, platform::Value());
    }
    dropImage();
}

void ScannerCell::hpScanJobComplete(HPScan*, HPScanJob* job) {
    KES_LOG("HPSCAN complete: %d", job ? job->jobID : 0);
    m_jobActive = false;
    setScanState(!scannerIsProcessing());
    disconnect();
    buildTableContents();
    platform::DiagnosticsClient::shared().passCheckpoint(
        platform::format("%@ : %s", m_name, std::string(m_scanElements.model)));
    // Comes while m_scanView is still held, so that the banner appears on the viewer if that is
    // what the user sees.
    reportUnreadablePages();
    if (m_scanView) {
        // Hand cropping is offered for pages from the platen, not from the feeder. Afterwards the
        // viewer is let go here, and the next scan makes a new one.
        m_scanView->didEndScan(same(m_scanProperties.inputSource, sourcePlaten),
                               static_cast<unsigned>(m_scanProperties.resolutionWidth));
        m_scanView.reset();
    }
}

void ScannerCell::hpScanJobCancel(HPScan*, HPScanJob* job) {
    KES_LOG("HPSCAN cancel: %d", job ? job->jobID : 0);
}

void ScannerCell::hpScanJobDiscarded(HPScan*, HPScanJob* job) {
    KES_LOG("HPSCAN discarded: %d", job ? job->jobID : 0);
    // Must fall before getElements(), which asks nothing while a scan is running.
    m_scanning = false;
    setScanState(!scannerIsProcessing());
    getElements();
}

// MARK: - Errors

void ScannerCell::hpScanError(HPScan*, int error, const std::string& readableError) {
    KES_LOG("HPSCAN Error [%d]: %@", error, readableError);
    // This code is only logged; the scan and its state go on untouched.
    if (error == 1) return;
    // The flags fall first: getElements() below refuses while they are set, and reports caused by
    // cancelling the jobs then find no scan in progress.
    m_scanning = false;
    m_waiting = false;
    m_jobActive = false;
    if (m_timeoutTimer) m_timeoutTimer->invalidate();
    m_timeoutTimer.reset();
    dropImage();
    setScanState(!scannerIsProcessing());
    if (m_hpScan) m_hpScan->cancelAllJobs();
    if (error == HPScan::protocolError) {
        // A scanner whose replies cannot be read is asked again at the pace of the polls, not at once.
        endViewer();
        exchangeFailed(readableError);
        return;
    }
    if (error != 3) getElements();
    handleError(error, readableError);
    // Errors that show no banner still end the viewer's scan, so its pages can be kept.
    endViewer();
}

void ScannerCell::handleError(int code, const std::string& readableError) {
    KES_LOG("ScannerCell error [%d]: %@", code, readableError);
    std::string message;
    // Code 0 brings its own text and is what this screen uses for its own messages. Codes not
    // listed end here without a banner, and the caller must then close the viewer's scan itself.
    switch (code) {
        case 0:
            message = readableError;
            break;
        case 2:
            message = "Device isn't accepting our requests, try restarting it.";
            break;
        case 6:
            message = "Input source is empty, put some documents there.";
            break;
        case 7:
            message = "Device is currently processing and can't accept our request.";
            break;
        case 8:
        case 9:
            message = "Got corrupt image data.";
            break;
        default:
            return;
    }
    endViewer();
    showBanner(localized(message));
}

void ScannerCell::endViewer() {
    // The count is reported first, while the viewer can still carry the banner. A second call
    // finds neither a count nor a viewer and does nothing.
    reportUnreadablePages();
    if (!m_scanView) return;
    m_scanView->didEndScan(true, static_cast<unsigned>(m_scanProperties.resolutionWidth));
    m_scanView.reset();
}

std::shared_ptr<BannerAlertController> ScannerCell::showBanner(const std::string& message) {
    // The viewer covers this screen once its view is loaded, so the banner goes there; otherwise
    // it goes here. If neither view exists, nothing is shown and null is returned.
    platform::ViewController& shown = m_scanView && m_scanView->isViewLoaded()
                                          ? static_cast<platform::ViewController&>(*m_scanView)
                                          : *this;
    if (!shown.isViewLoaded()) return nullptr;
    auto banner = std::make_shared<BannerAlertController>();
    banner->setDuration(bannerSeconds);
    banner->setMessage(message);
    banner->setIcon(platform::BundleImage::named("network_scanner"));
    banner->displayAnimated(true, *shown.view());
    return banner;
}

void ScannerCell::showFailureBanner(const std::string& message) {
    // Held weakly, so a banner that no longer exists counts as none. A different message replaces
    // the one showing without animation, so the two do not overlap.
    auto shown = m_failureBanner.lock();
    // The same news again is not shown again: the banner would slide in anew at every poll.
    if (shown && shown->isShown() && shown->message() == message) return;
    if (shown) shown->dismissAnimated(false);
    m_failureBanner = showBanner(message);
}

// MARK: - Rows

void ScannerCell::buildTableContents() {
    // Rebuilds the whole table from the current state. Reports can come before the view exists,
    // and then there is nothing to fill.
    if (!isViewLoaded() || !table()) return;
    auto screen = self();
    TableSection::Rows rows;
    rows.push_back(LabelCell::cellWithLabel(m_name, 0));
    const bool reported = scannerReported();
    rows.push_back(LabelCell::cellWithLabel(
        joined("Model", reported ? std::string(m_scanElements.model) : localized("Pending")), 0));
    std::string state = "Connecting";
    // Our own scan outranks the last reply, which may still say idle. "Not Answering" needs a
    // scanner with no usable report; "Connecting" is what remains.
    if (m_scanning)
        state = "Processing";
    else if (reported)
        state = m_scanElements.state == HPScanStateIdle ? "Idle" : "Processing";
    else if (m_notAnswering)
        state = "Not Answering";
    rows.push_back(LabelCell::cellWithLabel(joined("State", localized(state)), 0));
    if (m_notAnswering) {
        auto again = NavigationCell::cellWithImage(std::nullopt, localized("Try Again"), 0);
        again->whenChangedCallTarget(screen, &ScannerCell::tryAgain);
        rows.push_back(again);
    }

    // Settings can be changed only between scans, so a busy or disconnected scanner shows just its
    // name, model and state.
    if (m_isConnected && !m_scanning && m_scanElements.state == HPScanStateIdle) {
        const HPScanElements& e = m_scanElements;
        const bool feeder = same(m_scanProperties.inputSource, sourceFeeder);
        std::vector<std::string> sources{ localized("Flatbed") };
        std::vector<bool> sourceEnabled{ true };
        if (e.adf.exist) {
            const bool tablet = platform::Application::shared().userInterfaceIdiom() ==
                                platform::DeviceProfile::Idiom::Tablet;
            sources.push_back(localized(tablet ? "Document Feeder" : "Feeder"));
            // An empty feeder keeps its segment but cannot be chosen.
            sourceEnabled.push_back(e.adf.hasPaper);
        }
        auto source = SegmentedCell::cellWithLabel(localized("Source"), sources, sourceEnabled);
        // The index must match the order of the sources above; sourceRowTapped reads 1 as the
        // feeder too.
        source->setValue(feeder ? 1 : 0);
        source->whenChangedCallTarget(screen, &ScannerCell::sourceRowTapped);
        rows.push_back(source);

        // Each list ends at its first missing entry.
        std::vector<std::string> colors;
        if (e.hasRGB24) {
            colors.push_back(localized("Full"));
            if (e.hasGrayScale8) colors.push_back(localized("Grayscale"));
        }
        auto color = SegmentedCell::cellWithLabel(localized("Color"), colors, std::nullopt);
        color->setValue(same(m_scanProperties.colorFormat, colorGray)            ? 1
                        : same(m_scanProperties.colorFormat, colorBlackAndWhite) ? 2
                                                                                 : 0);
        color->whenChangedCallTarget(screen, &ScannerCell::colorRowTapped);
        rows.push_back(color);

        const HPScanSource& s = ticketSource(e);
        // The smaller of the two optical values decides what is offered: 600 by 200 gives 75, 100
        // and 200.
        const std::uint32_t optical = std::min(s.resolutionWidth, s.resolutionHeight);
        std::vector<std::string> dpis;
        for (std::uint32_t value : { 75u, 100u, 200u, 300u }) {
            if (optical < value) break;
            dpis.push_back(std::to_string(value));
        }
        const std::int32_t r = m_scanProperties.resolutionWidth;
        auto dpi = SegmentedCell::cellWithLabel(localized("DPI"), dpis, std::nullopt);
        // Picks the first step that is not below the current value, so 150 selects index 2, which
        // is 200. The steps must stay in line with the table in dpiRowTapped.
        dpi->setValue(r <= 75 ? 0 : r <= 100 ? 1 : r <= 200 ? 2 : r <= 300 ? 3 : r <= 600 ? 4 : 5);
        dpi->whenChangedCallTarget(screen, &ScannerCell::dpiRowTapped);
        rows.push_back(dpi);

        if (e.hasQualityFactor) {
            auto quality = SegmentedCell::cellWithLabel(
                localized("Quality"), { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" }, std::nullopt);
            quality->setValue(m_scanProperties.compressionQuality);
            quality->whenChangedCallTarget(screen, &ScannerCell::qualityRowTapped);
            rows.push_back(quality);
        }
    }
    setTableSections({ TableSection::sectionWithRows(std::move(rows)) });
    setPaths();
    table()->reloadData();
}

void ScannerCell::sourceRowTapped(SegmentedCell& row) {
    m_scanProperties.inputSource = row.value() == 1 ? sourceFeeder : sourcePlaten;
    // Maximum sizes differ between sources, so the scan area is worked out again. The rows are
    // rebuilt as well, because the resolutions on offer depend on the source.
    applySourceSize(m_scanElements);
    buildTableContents();
}

void ScannerCell::colorRowTapped(SegmentedCell& row) {
    // No rebuild is needed, since no other row depends on the colour.
    m_scanProperties.colorFormat = row.value() == 0   ? colorRGB
                                   : row.value() == 1 ? colorGray
                                                      : colorBlackAndWhite;
}

void ScannerCell::dpiRowTapped(SegmentedCell& row) {
    static constexpr std::int32_t values[] = { 75, 100, 200, 300, 600 };
    const int index = row.value();
    // Index 3 gives 300; an index outside the table gives 1200 instead of reading past its end.
    const std::int32_t dpi = index >= 0 && index < 5 ? values[index] : 1200;
    m_scanProperties.resolutionWidth = dpi;
    m_scanProperties.resolutionHeight = dpi;
}

void ScannerCell::qualityRowTapped(SegmentedCell& row) { m_scanProperties.compressionQuality = row.value(); }

}  // namespace folivan

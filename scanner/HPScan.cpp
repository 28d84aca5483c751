/*
 * Carries scan jobs from request to last page. scan asks for a job, the job reply gives an ID to
 * the oldest job waiting for one, and retrieval then feeds itself: each DIME message handed to the
 * listener leads to the next retrieve request, until a fault, a cancel or the image limit ends the
 * job. Replies enter through getMessage, which picks the XML or DIME path. The job list and the
 * map of job states must change together, and since listener calls may discard a job, membership
 * is checked again after some of them.
 */
#include "scanner/HPScan.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "scanner/HPScanMDNS.h"
#include "scanner/HPScanNET.h"
#include "scanner/HPScanXML.h"

namespace folivan {
namespace {

constexpr const char* textUnknownVersion = "Dime envelope has unknown version.";
constexpr const char* textCorrupt = "Dime envelope is corrupt.";

// Rounds up to a multiple of four, as DIME pads its fields: 5 gives 8, while 0 and 8 stay as they
// are. In 64 bits the largest 32-bit length rounds up without wrapping to 0.
std::uint64_t padded(std::uint64_t length) { return (length + 3) & ~std::uint64_t{ 3 }; }

std::uint16_t bigEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Each byte is widened to unsigned before the shift; a plain byte would become a signed int, and a
// high first byte shifted by 24 would not fit.
std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{ bytes[0] } << 24 | std::uint32_t{ bytes[1] } << 16 |
           std::uint32_t{ bytes[2] } << 8 | bytes[3];
}

// Where the parts of the record at position lie; positions are 64-bit so no declared length can wrap.
struct DimeLayout {
    // The low three bits of the first header byte: 4 begins the message, 2 ends it, 1 says more
    // chunks of the same item follow.
    std::uint8_t flags;
    std::uint8_t typeFormat;
    std::uint16_t optionsLength;
    std::uint16_t idLength;
    std::uint16_t typeLength;
    std::uint32_t dataLength;
    // This and the next three are offsets from the start of the body, not from the record. The
    // lengths above are without padding.
    std::uint64_t id;
    std::uint64_t type;
    std::uint64_t data;
    std::uint64_t next;
};

// Answers 0, 8 for another version or 9 for a record that is broken or cut short. On failure the
// layout may be only partly filled.
int layDIME(const std::uint8_t* body, size_t length, std::uint64_t position, DimeLayout& layout) {
    if (position + 12 > length) return 9;
    const std::uint8_t* header = body + position;
    // The top five bits hold the version, which must be 1: 0x0C is version 1 with the begin flag
    // and passes, 0x10 is version 2 and gives 8.
    if ((header[0] & 0xF8) != 0x08) return 8;
    if (header[1] & 0x0F) return 9;
    layout.flags = header[0] & 0x07;
    layout.typeFormat = header[1] >> 4;
    layout.optionsLength = bigEndian16(header + 2);
    layout.idLength = bigEndian16(header + 4);
    layout.typeLength = bigEndian16(header + 6);
    layout.dataLength = bigEndian32(header + 8);
    // The parts follow the 12-byte header, each padded. At position 0 with no options, an ID of 5
    // bytes, a type of 10 and data of 100, the ID lies at 12, the type at 20, the data at 32 and
    // the next record at 132.
    layout.id = position + 12 + padded(layout.optionsLength);
    layout.type = layout.id + padded(layout.idLength);
    layout.data = layout.type + padded(layout.typeLength);
    layout.next = layout.data + padded(layout.dataLength);
    // The last record's data may end the body without its padding.
    if (layout.data + layout.dataLength > length) return 9;
    // Options, ID and type need no check of their own: they lie before the data, whose end is
    // inside the body.
    return 0;
}

// An empty text gives null without counting as a failure. The flag is only ever set, so one flag
// can serve several calls. The extra zeroed byte ends the string, and the caller frees it.
char* copyText(const std::uint8_t* bytes, size_t length, bool& failed) {
    if (length == 0) return nullptr;
    auto* copy = static_cast<char*>(std::calloc(length + 1, 1));
    if (!copy) {
        failed = true;
        return nullptr;
    }
    std::memcpy(copy, bytes, length);
    return copy;
}

}  // namespace

HPScan::HPScan() : m_xml(new HPScanXML), m_mdns(new HPScanMDNS), m_net(new HPScanNET) {
    m_mdns->setMaster(this);
    m_net->setMaster(this);
}

HPScan::~HPScan() {
    // Jobs go first, while the listener is still set, so it hears of each one; it must therefore
    // still be alive here or have been cleared with setDelegate.
    discardAllJobs();
    m_net->setDelegate(nullptr);
    m_mdns->setDelegate(nullptr);
}

void HPScan::deviceLookup() {
    // setDelegate only stores the listener in the engine; it is handed on at each use, so a change
    // made during a lookup reaches discovery at the next start or stop.
    m_mdns->setDelegate(m_delegate);
    m_mdns->browse();
}

void HPScan::stopDeviceLookup() {
    m_mdns->setDelegate(m_delegate);
    m_mdns->stop();
}

void HPScan::connect(const std::string& host, int port) {
    m_net->setDelegate(m_delegate);
    m_net->connect(host, port);
}

void HPScan::disconnect() {
    // The cancels must go out before the connection closes, because cancelScanJob does nothing
    // once disconnected.
    cancelAllJobs();
    m_net->disconnect();
}

HPScanJob* HPScan::newScanJob() {
    auto* job = new (std::nothrow) HPScanJob{};
    if (!job) return nullptr;
    job->imageFormat = "jfif";
    job->inputSource = "ADF";
    job->contentType = "Auto";
    job->documentWidth = 8500;
    job->documentHeight = 11690;
    job->documentSizeAutoDetect = "false";
    job->autoExposure = "false";
    job->scanRegionWidth = 8500;
    job->scanRegionHeight = 11690;
    job->colorFormat = "RGB24";
    job->resolutionWidth = 75;
    job->resolutionHeight = 75;
    job->retivalTimeout = 300;
    job->disablePostProcessing = "false";
    // Following the links themselves makes an empty list no special case. New jobs go last because
    // images are credited to the head.
    HPScanJob** tail = &m_pendingJob;
    while (*tail) tail = &(*tail)->next;
    *tail = job;
    m_jobStates[job];
    return job;
}

void HPScan::scan(HPScanJob* job) {
    // Job replies are matched by list order, so jobs have to be submitted in the order they were
    // made.
    if (!m_net->connected() || !job || !m_net->reconnect()) return;
    m_net->send(m_net->newJobRequest(
        job->imageFormat, job->compressionQuality, job->imagesToTransfer, job->inputSource, job->contentType,
        job->documentWidth, job->documentHeight, job->documentSizeAutoDetect, job->autoExposure,
        job->contrast, job->scanRegionXOffset, job->scanRegionYOffset, job->scanRegionWidth,
        job->scanRegionHeight, job->colorFormat, job->resolutionWidth, job->resolutionHeight,
        job->retivalTimeout, job->disablePostProcessing));
}

void HPScan::retieveJob(HPScanJob* job) {
    // A job without an ID cannot be asked for, and one being cancelled must not fetch another
    // page. Null is accepted, so handleDIME can pass the head of an empty list.
    if (!m_net->connected() || !job || job->jobID == 0 || !isListed(job) || m_jobStates[job].cancelSent)
        return;
    // The scanner may take its RetrieveImageTimeout to start answering; the image may then take long, as
    // long as it keeps coming.
    double silence = HPScanNET::replyTimeoutSeconds + (job->retivalTimeout > 0 ? job->retivalTimeout : 0);
    m_net->send(m_net->newJobRetival(job->jobID), { silence, 0 });
}

void HPScan::cancelScanJob(HPScanJob* job) {
    if (!m_net->connected() || !job || !isListed(job)) return;
    m_net->forceReconnect();
    m_net->send(m_net->newJobCancelRequest(job->jobID));
    JobState& state = m_jobStates[job];
    // From here on retieveJob refuses the job and firstJobAwaitingId passes it over.
    state.cancelSent = true;
    // A repeated cancel sends the request again but keeps the first timer, so it cannot put off
    // the discard.
    if (!state.cancelTimer) {
        // A scanner that never confirms must not keep the job listed for ever.
        state.cancelTimer =
            platform::RunLoop::current().schedule(cancelConfirmationSeconds, false, [this, job] {
                // The captured pointer is looked up before use. discardScanJob also stops this
                // timer, so it cannot hit a later job that happens to get the same address.
                if (isListed(job)) discardScanJob(job);
            });
    }
}

void HPScan::cancelAllJobs() {
    for (HPScanJob* job = m_pendingJob; job; job = job->next) cancelScanJob(job);
}

void HPScan::getElements() {
    if (!m_net->connected() || !m_net->reconnect()) return;
    m_net->send(m_net->newElementsRequest(), { elementsReplySeconds, elementsWholeSeconds });
}

// An ID of 0 finds the first job that has not been given one yet.
HPScanJob* HPScan::getJobById(int jobId) const {
    for (HPScanJob* job = m_pendingJob; job; job = job->next)
        if (job->jobID == jobId) return job;
    return nullptr;
}

// Compares addresses without reading the job, so it can be asked about a pointer that a listener
// call may have freed.
bool HPScan::isListed(const HPScanJob* job) const {
    for (HPScanJob* listed = m_pendingJob; listed; listed = listed->next)
        if (listed == job) return true;
    return false;
}

HPScanJob* HPScan::firstJobAwaitingId() const {
    for (HPScanJob* job = m_pendingJob; job; job = job->next) {
        // A job cancelled before it got an ID is skipped: with A cancelled and B waiting, the next
        // job reply goes to B.
        auto state = m_jobStates.find(job);
        if (job->jobID == 0 && (state == m_jobStates.end() || !state->second.cancelSent)) return job;
    }
    return nullptr;
}

void HPScan::discardScanJob(HPScanJob* job) {
    if (!job) return;
    // The link is the pointer that leads to the job, so the head and later jobs are unlinked
    // alike. A job no longer listed is left alone, which makes a second discard harmless.
    for (HPScanJob** link = &m_pendingJob; *link; link = &(*link)->next) {
        if (*link != job) continue;
        *link = job->next;
        if (auto state = m_jobStates.find(job); state != m_jobStates.end()) {
            if (state->second.cancelTimer) state->second.cancelTimer->invalidate();
            m_jobStates.erase(state);
        }
        // The listener is told after the unlinking and before the delete: it can still read the
        // job, but discarding it again from the callback finds nothing to free.
        if (m_delegate) m_delegate->hpScanJobDiscarded(this, job);
        delete job;
        return;
    }
}

// Takes the head each time instead of walking on, since every discard frees the node it stands on.
void HPScan::discardAllJobs() {
    while (m_pendingJob) discardScanJob(m_pendingJob);
}

void HPScan::error(int code, const std::string& text) {
    if (m_delegate) m_delegate->hpScanError(this, code, text);
}

// The callback names no job, so a failed exchange ends all of them.
void HPScan::exchangeFailed() { discardAllJobs(); }

void HPScan::getMessage(const std::uint8_t* body, size_t length, const HPScanHTTP& http) {
    if (http.status == 500) error(7, "Scanner device is busy.");
    // The content type must match exactly; a body of any other type is dropped without a report.
    if (std::strcmp(http.contentType, "application/soap+xml") == 0)
        handleXML(body, length, http);
    else if (std::strcmp(http.contentType, "application/dime") == 0)
        handleDIME(body, length, http);
}

void HPScan::handleXML(const std::uint8_t* body, size_t length, const HPScanHTTP& http) {
    // A reply without a body (a bare status) has nothing to read.
    if (length == 0) return;
    // A reply that is not well-formed (or breaks a bound) says nothing we could trust, and the one who
    // waits for it must hear so rather than wait on.
    if (!m_xml->parse(body, length)) {
        error(protocolError, "The scanner sent a reply that could not be read.");
        return;
    }
    switch (m_xml->dataType()) {
        case HPScanXML::JobResponse: {
            HPScanJob* job = firstJobAwaitingId();
            if (!job) return;
            const HPScanJob* reply = m_xml->jobResponse();
            // The job is discarded before the error is reported, so the listener no longer finds
            // it listed when it hears of the refusal.
            if (reply->jobID <= 0) {
                discardScanJob(job);
                error(0, "Scanner did not accept the job.");
                return;
            }
            job->jobID = reply->jobID;
            job->pixelsPerLine = reply->pixelsPerLine;
            job->numberOfLines = reply->numberOfLines;
            job->bytesPerLine = reply->bytesPerLine;
            if (m_delegate) m_delegate->hpScanJobResponse(this, job);
            // Retrieval starts from here without the listener having to ask.
            retieveJob(job);
            return;
        }
        case HPScanXML::ScanElements:
            if (m_delegate) m_delegate->hpScanScannerElements(this, m_xml->scanElements());
            return;
        case HPScanXML::JobCancel: {
            int jobId = m_xml->jobResponse()->jobID;
            HPScanJob* job = nullptr;
            // Jobs still waiting for an ID also carry 0, so a reply with ID 0 matches only one
            // whose cancel was sent: with A waiting and B cancelled, both at 0, B is taken.
            for (HPScanJob* listed = m_pendingJob; listed && !job; listed = listed->next)
                if (listed->jobID == jobId && (jobId != 0 || m_jobStates[listed].cancelSent)) job = listed;
            if (!job) return;
            if (m_delegate) m_delegate->hpScanJobCancel(this, job);
            discardScanJob(job);
            return;
        }
        default:
            break;
    }
    // Only a fault of this very reply is reported: an earlier one is not news.
    if (!m_xml->hasFault()) return;
    // Copied out of the parser before the listener is called below.
    const int code = m_xml->faultError();
    const std::string text = m_xml->faultReason();
    if (m_pendingJob && (code == 3 || code == 1)) {
        HPScanJob* job = m_pendingJob;
        // For a job with an ID these faults mean there are no more images, so it completes without
        // an error. A job without one is dropped and the fault is reported; with HTTP status 400,
        // code 3 becomes error 6.
        if (job->jobID != 0) {
            if (m_delegate) m_delegate->hpScanJobComplete(this, job);
            discardScanJob(job);
            return;
        }
        discardScanJob(job);
    }
    if (http.status == 400 && code == 3)
        error(6, "Scan source is empty.");
    else
        error(code, text);
}

int HPScan::readDIME(dime_data* dime, const std::uint8_t* body, size_t length, std::uint64_t position) {
    DimeLayout layout{};
    // On a bad layout dime is left untouched, so there is nothing to discard.
    if (int code = layDIME(body, length, position, layout)) return code;
    *dime = dime_data{};
    bool failed = false;
    dime->typeFormat = layout.typeFormat;
    dime->messageBegin = layout.flags & 0x04;
    dime->messageEnd = layout.flags & 0x02;
    dime->chunkFlag = layout.flags & 0x01;
    dime->optionsLength = layout.optionsLength;
    dime->typeLength = layout.typeLength;
    dime->dataLength = layout.dataLength;
    dime->recordId = copyText(body + layout.id, layout.idLength, failed);
    dime->recordType = copyText(body + layout.type, layout.typeLength, failed);
    // Points into the body rather than to a copy, so it is valid only as long as the body is.
    dime->recordData = layout.dataLength ? body + layout.data : nullptr;
    dime->nextRecord = !dime->messageEnd && layout.next < length ? body + layout.next : nullptr;
    // One of the two copies may have succeeded; discardDIME frees it and accepts the null one.
    if (failed) {
        discardDIME(dime);
        return -1;
    }
    dime->parsed = 1;
    return 0;
}

void HPScan::discardDIME(dime_data* dime) {
    std::free(dime->recordId);
    std::free(dime->recordType);
    dime->recordId = nullptr;
    dime->recordType = nullptr;
    dime->recordData = nullptr;
}

void HPScan::handleDIME(const std::uint8_t* body, size_t length, const HPScanHTTP&) {
    // The whole message is checked before any record is passed on: a corrupt one delivers nothing, so no
    // listener is left holding half an image it was told is whole.
    std::vector<std::uint64_t> records;
    for (std::uint64_t position = 0;;) {
        DimeLayout layout{};
        // After maxDimeRecords records without an end flag, the message counts as corrupt.
        int code = records.size() < maxDimeRecords ? layDIME(body, length, position, layout) : 9;
        if (code) {
            error(code, code == 8 ? textUnknownVersion : textCorrupt);
            return;
        }
        records.push_back(position);
        // Without an end flag the walk goes on until no header fits and code 9 results. Each
        // record moves at least 12 bytes ahead, so the loop ends.
        if (layout.flags & 0x02) break;
        position = layout.next;
    }
    // A job ID is not read from the DIME message, so its images belong to the head of the list.
    HPScanJob* job = m_pendingJob;
    if (!job) return;
    if (m_delegate) m_delegate->hpScanJobMessageBegin(this, job);
    if (!isListed(job)) return;
    for (std::uint64_t position : records) {
        dime_data dime{};
        if (readDIME(&dime, body, length, position) != 0) break;
        // Only the last chunk counts as an image: three records with chunk flags 1, 1 and 0 add
        // one.
        if (!dime.chunkFlag) ++m_jobStates[job].images;
        if (m_delegate)
            m_delegate->hpScanJobGet(this, job, dime.recordType ? dime.recordType : "", dime.recordData,
                                     dime.dataLength, !dime.chunkFlag);
        discardDIME(&dime);
        // The listener may have cancelled or discarded the job.
        if (!isListed(job)) return;
    }
    // The count runs over all retrievals of the job, not just this message. The cancel comes
    // before the discard because it needs a listed job.
    if (m_jobStates[job].images >= maxImagesPerJob && job == m_pendingJob) {
        // A scanner that never runs out of pages is stopped here.
        cancelScanJob(job);
        if (m_delegate) m_delegate->hpScanJobComplete(this, job);
        discardScanJob(job);
        return;
    }
    // Asks for the next page; the scanner ends the round with a fault when it has none left.
    retieveJob(m_pendingJob);
}

}  // namespace folivan

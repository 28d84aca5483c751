/*
 * Turns the parser's events into one job record or one capability record, plus the details of a
 * fault. parse() clears the state of the previous reply and runs the parser, which calls back with
 * start tags, text and end tags. A start tag can set the kind of reply; an end tag hands the text
 * gathered since the last tag to the handler of that kind. The handlers pick a field from the
 * element's local name and mostly from its parent's, which the stack of open elements supplies.
 * The kind therefore has to be known before the values arrive.
 */
#include "scanner/HPScanXML.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace folivan {

const char* const HPScanStateProcessing = "Processing";
const char* const HPScanStateIdle = "Idle";

namespace {

// choice() hands out these pointers themselves, so its result stays valid after the reply's own
// text is gone.
constexpr const char* ticketJfif = "jfif";
constexpr const char* ticketADF = "ADF";
constexpr const char* ticketPlaten = "Platen";
constexpr const char* ticketAuto = "Auto";
constexpr const char* ticketFalse = "false";
constexpr const char* ticketTrue = "true";
constexpr const char* ticketRGB24 = "RGB24";

// Cuts at the first colon, so "wscn:JobId" and "JobId" both give "JobId" whatever prefix the
// scanner declares; a name with no colon comes back whole.
std::string localName(const std::string& name) {
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// A decimal prefix after white space, held to 0..INT32_MAX: a hostile 30-digit or negative number
// cannot wrap into a plausible value.
std::int32_t number(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    // The sign is consumed here so that the digits behind it are still reached; "-5" then ends as
    // 0 and "+5" as 5.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Clamping at each digit, not once at the end, keeps value * 10 far inside 64 bits however
        // long the text is. "3000000000" becomes INT32_MAX at its tenth digit and stays there.
        // Reading stops at the first non-digit, so "12mm" gives 12, and text without digits gives
        // 0.
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    }
    return negative ? 0 : static_cast<std::int32_t>(value);
}

// A job id is a whole number the scanner made; one beyond 32 bits is not a job of ours, and held to the
// bound it would name another job: -1, which no job has.
std::int32_t jobIdentifier(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so the 64-bit value cannot overflow on a long number:
        // "2147483647" is accepted, "2147483648" gives -1.
        if (value > INT32_MAX) return -1;
    }
    return static_cast<std::int32_t>(value);
}

std::uint32_t bounded(const std::string& text, std::uint32_t limit) {
    // number() never answers below 0, so the cast to unsigned cannot turn a negative value into a
    // huge one. With a limit of 100000, "120000" gives 100000 and "-1" gives 0.
    return std::min(static_cast<std::uint32_t>(number(text)), limit);
}

// Only the exact word false turns a capability off; every other text turns it on.
bool flag(const std::string& text) { return text != "false"; }

// Control characters out (they would end up in logs and alerts), then cut to at most limit bytes
// without splitting a UTF-8 sequence.
std::string cleanText(const std::string& text, size_t limit) {
    std::string clean;
    // The char is taken as unsigned because UTF-8 bytes from 0x80 up would be negative where char
    // is signed, and would be dropped as control characters.
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7F) clean.push_back(static_cast<char>(c));
    if (clean.size() <= limit) return clean;
    // clean[cut] is the first byte to go. If it continues a sequence, the cut moves back to that
    // sequence's lead byte, which goes too. With a limit of 4, "abc" followed by a two-byte letter
    // has its second half at index 4, so the cut moves to 3 and "abc" remains.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
    return clean;
}

// Compares by content and answers the matching entry of the list, or null for a word the list
// lacks. Readers of a field set from it must expect null.
const char* choice(const std::string& text, std::initializer_list<const char*> values) {
    for (const char* value : values)
        if (text == value) return value;
    return nullptr;
}

}  // namespace

HPScanXML::HPScanXML() = default;

// Resets the kind to None so that a fault is not taken for a data reply, and so that reason text
// arriving later still reaches the None branch of didEndElement. The code goes both to the lasting
// error and to the fault of this parse.
void HPScanXML::setHPError(int error) {
    m_dataType = None;
    m_error = error;
    m_faultError = error;
}

bool HPScanXML::parse(const std::uint8_t* bytes, size_t length) {
    m_dataType = None;
    // Both records start from their defaults, so a field the new reply omits does not keep the
    // previous reply's value. m_error and m_readableError are deliberately not among the resets:
    // they last until replaced.
    m_jobResponse = HPScanJob{};
    m_elements = HPScanElements{};
    m_elementTree.clear();
    m_currentElementValue.reset();
    m_faultSeen = false;
    m_faultError = 0;
    m_faultReason.clear();
    platform::XmlParser parser(*this);
    bool finished = parser.parse(bytes, length);
    // A parse that stops early leaves its open elements and half-read text behind; they are
    // dropped here whatever the result.
    m_elementTree.clear();
    m_currentElementValue.reset();
    return finished;
}

std::string HPScanXML::parent() const { return m_elementTree.empty() ? std::string() : m_elementTree.back(); }

void HPScanXML::didStartElement(platform::XmlParser& parser, const std::string& name) {
    // Text before a child's start tag is discarded, so a value is only what stands directly before
    // an end tag.
    m_currentElementValue.reset();
    // Refused before the push, so the stack never holds more than maxDepth names.
    if (m_elementTree.size() >= maxDepth) return parser.abort();
    // The kind is matched at any depth, since these elements sit inside the SOAP envelope and
    // body. A fault leaves it at None, which is what lets didEndElement pick up the reason text.
    if (name == "wscn:CreateScanJobResponseType")
        m_dataType = JobResponse;
    else if (name == "wscn:ScanElements")
        m_dataType = ScanElements;
    else if (name == "wscn:CancelRequestResponseType")
        m_dataType = JobCancel;
    else if (name == "SOAP-ENV:Fault")
        m_faultSeen = true;
    m_elementTree.push_back(name);
}

void HPScanXML::foundCharacters(platform::XmlParser& parser, std::string_view text) {
    // An engaged but empty string differs from no string at all: didEndElement chooses between its
    // two paths by whether any text was reported.
    if (!m_currentElementValue) m_currentElementValue.emplace();
    // The parser may deliver one value in several pieces, so the limit is put on their sum, and
    // before the append.
    if (m_currentElementValue->size() + text.size() > maxText) return parser.abort();
    m_currentElementValue->append(text);
}

void HPScanXML::didEndElement(platform::XmlParser&, const std::string& name) {
    // Popped first, so that parent(), here and in the handlers, names the element around the one
    // that is ending and not that element itself.
    if (!m_elementTree.empty()) m_elementTree.pop_back();
    if (m_currentElementValue) {
        const std::string& value = *m_currentElementValue;
        if (parent() == "SOAP-ENV:Subcode") {
            static const char* const subcodes[] = { "wscn:ClientErrorJobIdNotFound",
                                                    "wscn:ServerErrorNotAcceptingJobs",
                                                    "wscn:ClientErrorNoImagesAvailable",
                                                    "wscn:ClientErrorConflictingRequiredParameters",
                                                    "wscn:ServerErrorTemporaryError" };
            // Any text in a child of the subcode element counts as a fault, even when the code is
            // unknown and faultError() stays 0.
            m_faultSeen = true;
            // Codes are the position in the table plus one, so "wscn:ServerErrorNotAcceptingJobs"
            // at index 1 gives 2. Reordering the table would change the codes callers receive.
            for (int code = 1; code <= 5; ++code)
                if (value == subcodes[code - 1]) setHPError(code);
        }
        switch (m_dataType) {
            case None:
                if (name == "SOAP-ENV:Text") {
                    // The reason is stored twice because m_faultReason is cleared by the next
                    // parse, while m_readableError lasts.
                    m_readableError = cleanText(value, maxReason);
                    m_faultReason = m_readableError;
                }
                break;
            case JobResponse:
                handleJobResponseData(name, value);
                break;
            case ScanElements:
                handleElementsData(name, value);
                break;
            case JobCancel:
                handleJobCancelData(name, value);
                break;
        }
    } else if (m_dataType == ScanElements) {
        handleElementsData(name);
    }
    m_currentElementValue.reset();
}

// Branches on the parent first because names repeat: Width is a paper size in InputMediaSize but a
// resolution in Resolution. JobId alone is taken wherever it appears. Unknown names fall through
// and change nothing.
void HPScanXML::handleJobResponseData(const std::string& name, const std::string& value) {
    const std::string element = localName(name);
    const std::string in = localName(parent());
    HPScanJob& job = m_jobResponse;
    if (element == "JobId") {
        job.jobID = jobIdentifier(value);
    } else if (in == "MediaFrontImageInfo") {
        // These counts are held only to INT32_MAX, not to maxSize, so a product of two of them can
        // need 64 bits.
        if (element == "PixelsPerLine") job.pixelsPerLine = static_cast<std::uint32_t>(number(value));
        if (element == "NumberOfLines") job.numberOfLines = static_cast<std::uint32_t>(number(value));
        if (element == "BytesPerLine") job.bytesPerLine = static_cast<std::uint32_t>(number(value));
    } else if (in == "DocumentFinalParameters") {
        if (element == "CompressionQualityFactor") job.compressionQuality = number(value);
        if (element == "ImagesToTransfer") job.imagesToTransfer = number(value);
        if (element == "Contrast") job.contrast = number(value);
        if (element == "Format") job.imageFormat = choice(value, { ticketJfif });
        if (element == "InputSource") job.inputSource = choice(value, { ticketADF, ticketPlaten });
        if (element == "ContentType") job.contentType = choice(value, { ticketAuto });
        if (element == "AutoExposure") job.autoExposure = choice(value, { ticketFalse, ticketTrue });
        if (element == "ColorProcessing") job.colorFormat = choice(value, { ticketRGB24 });
    } else if (in == "InputSize" && element == "DocumentSizeAutoDetect") {
        job.documentSizeAutoDetect = choice(value, { ticketFalse, ticketTrue });
    } else if (in == "InputMediaSize") {
        if (element == "Width") job.documentWidth = static_cast<std::int32_t>(bounded(value, maxSize));
        if (element == "Height") job.documentHeight = static_cast<std::int32_t>(bounded(value, maxSize));
    } else if (in == "ScanRegion") {
        if (element == "ScanRegionXOffset")
            job.scanRegionXOffset = static_cast<std::int32_t>(bounded(value, maxSize));
        if (element == "ScanRegionYOffset")
            job.scanRegionYOffset = static_cast<std::int32_t>(bounded(value, maxSize));
        if (element == "ScanRegionWidth")
            job.scanRegionWidth = static_cast<std::int32_t>(bounded(value, maxSize));
        if (element == "ScanRegionHeight")
            job.scanRegionHeight = static_cast<std::int32_t>(bounded(value, maxSize));
    } else if (in == "Resolution") {
        if (element == "Width")
            job.resolutionWidth = static_cast<std::int32_t>(bounded(value, maxResolution));
        if (element == "Height")
            job.resolutionHeight = static_cast<std::int32_t>(bounded(value, maxResolution));
    }
}

void HPScanXML::handleElementsData(const std::string& name, const std::string& value) {
    const std::string element = localName(name);
    const std::string in = localName(parent());
    HPScanElements& e = m_elements;
    // Shared by the pairs of limits and resolutions below; an element that is neither Width nor
    // Height leaves both fields alone.
    auto size = [&](std::uint32_t& width, std::uint32_t& height, std::uint32_t limit) {
        if (element == "Width") width = bounded(value, limit);
        if (element == "Height") height = bounded(value, limit);
    };
    if (in == "DeviceSettings") {
        if (element == "QualityFactorSupported") e.hasQualityFactor = flag(value);
        if (element == "DocumentSizeAutoDetectSupported") e.hasAutoSizeDetection = flag(value);
        if (element == "FeederCapacity") e.feederCapacity = static_cast<std::uint32_t>(number(value));
        if (element == "DuplexRotation") e.duplexRotation = static_cast<std::uint32_t>(number(value));
        if (element == "Rotation") e.rotation = static_cast<std::uint32_t>(number(value));
    } else if (in == "ADF") {
        if (element == "ADFSupported") e.adf.exist = flag(value);
        if (element == "ADFSupportDuplex") e.adf.hasDuplex = flag(value);
        if (element == "FlatbedSupported") e.adf.hasFlatbed = flag(value);
    } else if (in == "ADFMinimumSize") {
        size(e.adf.minWidth, e.adf.minHeight, maxSize);
    } else if (in == "ADFMaximumSize") {
        size(e.adf.maxWidth, e.adf.maxHeight, maxSize);
    } else if (in == "ADFOpticalResolution") {
        size(e.adf.resolutionWidth, e.adf.resolutionHeight, maxResolution);
    } else if (in == "Platen") {
        if (element == "FlatbedSupported") e.platen.hasFlatbed = flag(value);
    } else if (in == "PlatenMinimumSize") {
        size(e.platen.minWidth, e.platen.minHeight, maxSize);
    } else if (in == "PlatenMaximumSize") {
        size(e.platen.maxWidth, e.platen.maxHeight, maxSize);
    } else if (in == "PlatenOpticalResolution") {
        size(e.platen.resolutionWidth, e.platen.resolutionHeight, maxResolution);
    } else if (in == "ScanToStatus") {
        if (element == "PaperInADF") e.adf.hasPaper = flag(value);
        if (element == "ScanToAvailable") e.scanToAvailable = flag(value);
    } else if (in == "ScannerStatus" && element == "ScannerState") {
        // Every state other than the exact word Processing is recorded as idle.
        e.state = value == "Processing" ? HPScanStateProcessing : HPScanStateIdle;
    } else if (in == "ScannerInfo" && element == "ModelNumber") {
        // One byte of the array is kept for the terminator, which the copy of size() + 1 bytes
        // then brings along. cleanText has removed any zero byte, so the length and the C string
        // agree.
        std::string model = cleanText(value, sizeof e.model - 1);
        std::memcpy(e.model, model.c_str(), model.size() + 1);
    } else if (in == "FormatSupported" && element == "item") {
        // Each list item arrives as an element of its own, so the flags add up over the calls;
        // unlisted formats are ignored.
        if (value == "jfif") e.hasJFIF = true;
        if (value == "hpraw") e.hasHPRAW = true;
    } else if (in == "ColorSupported" && element == "item") {
        if (value == "BlackandWhite1") e.hasBlackandWhite1 = true;
        if (value == "GrayScale8") e.hasGrayScale8 = true;
        if (value == "RGB24") e.hasRGB24 = true;
    }
}

// Called when an element closes with no text reported since the previous tag. For such a Platen
// element its presence alone is the information.
void HPScanXML::handleElementsData(const std::string& name) {
    if (localName(name) == "Platen") m_elements.platen.exist = true;
}

void HPScanXML::handleJobCancelData(const std::string& name, const std::string& value) {
    // Cancel replies reuse the job record; parse() has just reset it, so jobID is the only field
    // that can differ from its default.
    if (localName(name) == "JobId") m_jobResponse.jobID = jobIdentifier(value);
}

}  // namespace folivan

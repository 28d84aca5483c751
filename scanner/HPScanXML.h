#pragma once
// Reads a scanner's SOAP replies and fills a job record (create-job and cancel replies) or a capability
// record (capabilities reply); from a fault it takes the error code of the subcode and the reason text.
// Roots and SOAP elements are matched with their prefixes, inner elements by local name. Every value is
// bounded: depth, text, numbers, sizes, resolutions, model and reason. Main thread; owned by the engine
// and reused for every reply.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/XmlParser.h"
#include "scanner/HPScanElements.h"
#include "scanner/HPScanJob.h"

namespace folivan {

class HPScanXML : public platform::XmlParserListener {
public:
    enum DataType : unsigned { None = 0, JobResponse = 1, ScanElements = 2, JobCancel = 3 };

    static constexpr size_t maxDepth = 64;
    static constexpr size_t maxText = 64 * 1024;
    static constexpr size_t maxReason = 512;
    static constexpr std::uint32_t maxSize = 100000;
    static constexpr std::uint32_t maxResolution = 9600;

    HPScanXML();

    // Answers whether the reply was read whole and well-formed; a refused reply still leaves what was
    // filled before the error.
    bool parse(const std::uint8_t* bytes, size_t length);

    HPScanJob* jobResponse() { return &m_jobResponse; }
    const HPScanElements* scanElements() const { return &m_elements; }
    unsigned dataType() const { return m_dataType; }
    void setDataType(unsigned dataType) { m_dataType = dataType; }
    // The last recognised fault subcode, kept across parses, and the last fault's reason.
    int error() const { return m_error; }
    void setError(int error) { m_error = error; }
    const std::string& readableError() const { return m_readableError; }
    void setReadableError(const std::string& text) { m_readableError = text; }
    void setHPError(int error);

    // The fault of the last parse alone: whether there was one, its code (0 for an unknown subcode) and
    // its reason, so an old fault is never taken for a new one.
    bool hasFault() const { return m_faultSeen; }
    int faultError() const { return m_faultError; }
    const std::string& faultReason() const { return m_faultReason; }

    void handleJobResponseData(const std::string& name, const std::string& value);
    void handleElementsData(const std::string& name, const std::string& value);
    void handleJobCancelData(const std::string& name, const std::string& value);
    void handleElementsData(const std::string& name);

    void didStartElement(platform::XmlParser& parser, const std::string& name) override;
    void foundCharacters(platform::XmlParser& parser, std::string_view text) override;
    void didEndElement(platform::XmlParser& parser, const std::string& name) override;

private:
    std::string parent() const;

    std::vector<std::string> m_elementTree;
    std::optional<std::string> m_currentElementValue;
    HPScanJob m_jobResponse{};
    HPScanElements m_elements{};
    std::string m_readableError;
    unsigned m_dataType{ None };
    int m_error{ 0 };
    bool m_faultSeen{ false };
    int m_faultError{ 0 };
    std::string m_faultReason;
};

}  // namespace folivan

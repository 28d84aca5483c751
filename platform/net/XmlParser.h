#pragma once
// An event-driven XML reader over libxml2's SAX interface for replies from the network: element names
// reach the listener as written ("prefix:local"), character data and CDATA as text. The network is never
// used, entities are not substituted, no DTD is loaded, and a document with a DOCTYPE is refused.
// One parse at a time, on the caller's thread; made and owned by its user.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class XmlParser;

class XmlParserListener {
public:
    virtual ~XmlParserListener() = default;
    virtual void didStartElement(XmlParser&, const std::string& /*name*/) {}
    virtual void foundCharacters(XmlParser&, std::string_view /*text*/) {}
    virtual void didEndElement(XmlParser&, const std::string& /*name*/) {}
};

class XmlParser {
public:
    explicit XmlParser(XmlParserListener& listener) : m_listener(listener) {}
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Answers whether the document was read to its end, well-formed and not aborted.
    bool parse(const std::uint8_t* bytes, size_t length);
    // From inside a callback: no further callback comes and parse() answers false.
    void abort();

private:
    friend struct XmlParserCallbacks;
    XmlParserListener& m_listener;
    void* m_context{ nullptr };
    bool m_aborted{ false };
};

}  // namespace platform

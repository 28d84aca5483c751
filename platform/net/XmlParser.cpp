/*
 * Feeds a complete document to libxml2's push parser and hands element starts, element ends and
 * text to the listener while parse() runs. The C callbacks find their XmlParser through the
 * context's _private field. abort() may be called from inside a listener method: it silences the
 * later callbacks and makes parse() answer false.
 */
#include "platform/net/XmlParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>

namespace platform {

struct XmlParserCallbacks {
    static XmlParser& parser(void* context) {
        // The context is itself the callback argument because parse() passes no user data of its
        // own.
        return *static_cast<XmlParser*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }

    static std::string qualifiedName(const xmlChar* localName, const xmlChar* prefix) {
        std::string name;
        // The prefix is kept as written, so "a" and "b" give "a:b"; the namespace URI is not
        // looked at.
        if (prefix) name.append(reinterpret_cast<const char*>(prefix)).push_back(':');
        name.append(reinterpret_cast<const char*>(localName));
        return name;
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*,
                             int, const xmlChar**, int, int, const xmlChar**) {
        XmlParser& self = parser(context);
        if (!self.m_aborted) self.m_listener.didStartElement(self, qualifiedName(localName, prefix));
    }

    static void endElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*) {
        XmlParser& self = parser(context);
        if (!self.m_aborted) self.m_listener.didEndElement(self, qualifiedName(localName, prefix));
    }

    static void characters(void* context, const xmlChar* text, int length) {
        XmlParser& self = parser(context);
        // The text has no terminating zero, hence the length. libxml2 may deliver one run of text
        // in several calls, so a listener has to join them.
        if (!self.m_aborted)
            self.m_listener.foundCharacters(self,
                                            std::string_view(reinterpret_cast<const char*>(text), length));
    }

    // A DOCTYPE is where entity expansion attacks live; replies never need one.
    static void internalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        parser(context).abort();
    }

    static void ignoreError(void*, xmlErrorPtr) {}
};

bool XmlParser::parse(const std::uint8_t* bytes, size_t length) {
    // xmlParseChunk() takes the length as an int.
    if (length > static_cast<size_t>(INT_MAX)) return false;
    xmlSAXHandler handler{};
    // Without this mark libxml2 does not use the namespace-aware element callbacks set below.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &XmlParserCallbacks::startElement;
    handler.endElementNs = &XmlParserCallbacks::endElement;
    handler.characters = &XmlParserCallbacks::characters;
    handler.cdataBlock = &XmlParserCallbacks::characters;
    handler.internalSubset = &XmlParserCallbacks::internalSubset;
    handler.serror = &XmlParserCallbacks::ignoreError;
    // Created with no data, so that the options and _private are in place before the first
    // callback.
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
    if (!context) return false;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    context->_private = this;
    m_context = context;
    m_aborted = false;
    // The final 1 says the document ends here, so an element left open counts as an error.
    int status = xmlParseChunk(context, reinterpret_cast<const char*>(bytes), static_cast<int>(length), 1);
    bool wellFormed = status == 0 && context->wellFormed && !m_aborted;
    // Cleared before the context is freed, so that a later abort() does not reach into it.
    m_context = nullptr;
    xmlFreeParserCtxt(context);
    return wellFormed;
}

void XmlParser::abort() {
    m_aborted = true;
    if (m_context) xmlStopParser(static_cast<xmlParserCtxtPtr>(m_context));
}

}  // namespace platform

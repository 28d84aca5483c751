/*
 * Feeds small documents to XmlParser and compares the callbacks it makes, in order, with what is
 * expected. A second set of documents must make the parse fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/XmlParser.h"

using platform::XmlParser;

namespace {

// Flattens the callbacks into one list: "<" marks a start, ">" an end, and text goes in bare, so
// both order and splitting can be compared.
struct Collector : platform::XmlParserListener {
    std::vector<std::string> events;
    void didStartElement(XmlParser&, const std::string& name) override { events.push_back("<" + name); }
    void foundCharacters(XmlParser&, std::string_view text) override { events.push_back(std::string(text)); }
    void didEndElement(XmlParser&, const std::string& name) override { events.push_back(">" + name); }
};

bool parse(Collector& collector, const std::string& text) {
    XmlParser parser(collector);
    return parser.parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(XmlParserTest, NamesComeAsWrittenAndCdataAsText) {
    Collector c;
    // The text of B arrives as three pieces, "1", "&" and "<2>", so a listener has to join
    // successive pieces itself.
    ASSERT_TRUE(parse(c, "<?xml version=\"1.0\"?><s:A xmlns:s=\"urn:x\"><B>1&amp;<![CDATA[<2>]]></B></s:A>"));
    EXPECT_EQ(c.events, (std::vector<std::string>{ "<s:A", "<B", "1", "&", "<2>", ">B", ">s:A" }));
}

TEST(XmlParserTest, UnsafeOrBrokenDocumentsAreRefused) {
    const std::vector<std::pair<const char*, std::string>> cases{
        { "DOCTYPE", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>" },
        { "external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>" },
        { "undefined entity", "<a>&e;</a>" },
        { "not well-formed", "<a><b></a>" },
        { "empty", "" },
    };
    for (const auto& [name, text] : cases) {
        Collector c;
        EXPECT_FALSE(parse(c, text)) << name;
        // Callbacks may come before the parse fails; "root:" among them would mean the external
        // entity's file had been read.
        for (const auto& event : c.events) EXPECT_EQ(event.find("root:"), std::string::npos) << name;
    }
}

}  // namespace

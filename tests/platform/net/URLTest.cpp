/*
 * Checks how URL parses, extends and matches addresses. Much of it guards a boundary: text joined
 * to a base must not change the server, and a domain suffix must match whole labels of the host.
 */
#include <gtest/gtest.h>

#include "platform/net/URL.h"

namespace platform {
namespace {

TEST(URLTest, ParsesOnlyAbsoluteURLsAndLowersSchemeAndHost) {
    auto url = URL::parse("HTTPS://Apps.Example.COM:8443/list?q=1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "apps.example.com");
    EXPECT_TRUE(url->isHttp());
    // The last text has a scheme but no host and is refused, while the file address below has an
    // empty host too and still parses.
    for (const char* text : { "", "no scheme here", "/relative/path", "http://" })
        EXPECT_FALSE(URL::parse(text)) << text;
    auto file = URL::parse("file:///etc/passwd");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->isHttp());
}

// A component from a remote list may try to climb out of the path or name another server; encoded whole,
// it stays one segment under the base, on the base's host and scheme.
TEST(URLTest, AppendedComponentStaysOneSegmentOfTheBase) {
    auto base = URL::parse("https://apps.example.com/media");
    ASSERT_TRUE(base);
    // With its slash encoded, "../x" is no longer a parent step, so its dots stay as they are; a
    // bare ".." has its dots encoded instead. An empty component still adds the slash.
    struct Case {
        const char* component;
        const char* expected;
    } cases[] = {
        { "icon.png", "https://apps.example.com/media/icon.png" },
        { "../x", "https://apps.example.com/media/..%2fx" },
        { "..", "https://apps.example.com/media/%2e%2e" },
        { "https://other/x", "https://apps.example.com/media/https%3a%2f%2fother%2fx" },
        { "a b?c#d", "https://apps.example.com/media/a%20b%3fc%23d" },
        { "", "https://apps.example.com/media/" },
    };
    for (const auto& c : cases) {
        auto url = base->appendingPathComponent(c.component);
        ASSERT_TRUE(url) << c.component;
        EXPECT_EQ(url->string(), c.expected) << c.component;
        EXPECT_EQ(url->host(), "apps.example.com");
        EXPECT_EQ(url->scheme(), "https");
    }
}

TEST(URLTest, AppendedPathJoinsWithOneSlash) {
    // No slash, one slash or two at the end of the base give the same address, and the appended
    // path keeps its own trailing slash.
    for (const char* base :
         { "http://127.0.0.1:8080", "http://127.0.0.1:8080/", "http://127.0.0.1:8080//" }) {
        auto url = URL::parse(base)->appendingPath("/api/v1/apps/");
        ASSERT_TRUE(url);
        EXPECT_EQ(url->string(), "http://127.0.0.1:8080/api/v1/apps/") << base;
    }
}

TEST(URLTest, DomainSuffixNeedsTheDotAndIgnoresCase) {
    // The suffix has to begin with a dot and have a label before it: "aexample" lacks the dot and
    // "example" lacks the label. A suffix without a dot, an empty one and a lone dot match
    // nothing, so a blank setting does not admit every host.
    struct Case {
        const char* url;
        const char* domain;
        bool matches;
    } cases[] = {
        { "https://a.example/app", ".example", true },
        { "https://A.B.EXAMPLE/app", ".Example", true },
        { "https://aexample/app", ".example", false },
        { "https://example/app", ".example", false },
        { "https://a.example.evil/app", ".example", false },
        { "https://a.example/app", "example", false },
        { "https://a.example/app", "", false },
        { "https://a.example/app", ".", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(URL::parse(c.url)->hostHasDomainSuffix(c.domain), c.matches) << c.url << " " << c.domain;
}

}  // namespace
}  // namespace platform

#pragma once
// An absolute URL parsed by libcurl's URL API: its text, scheme and host, new URLs with path added, and
// the store-domain test. Parsing never guesses a scheme. A plain value; safe from any thread.

#include <optional>
#include <string>

namespace platform {

class URL {
public:
    // Nothing for text that is not an absolute URL libcurl can parse.
    static std::optional<URL> parse(const std::string& text);

    const std::string& string() const { return m_text; }
    // Lower case.
    const std::string& scheme() const { return m_scheme; }
    // Lower case; empty for URLs without a host.
    const std::string& host() const { return m_host; }
    bool isHttp() const { return m_scheme == "http" || m_scheme == "https"; }
    // The text without the user name and password it may carry, for logs and screens.
    std::string withoutUserInfo() const;
    // The same for any text: one that does not parse is shown as "(an address that does not parse)".
    static std::string withoutUserInfo(const std::string& text);

    // This URL with path (its own slashes kept) joined to the end of its path by one slash.
    std::optional<URL> appendingPath(const std::string& path) const;
    // This URL with component added as one more path segment, percent-encoded whole, so that a "/", "..",
    // "?" or a scheme inside it stays part of that segment.
    std::optional<URL> appendingPathComponent(const std::string& component) const;

    // Whether the host ends with domain, compared without regard to case; domain must begin with "."
    // (".example" matches "a.example", not "aexample" nor "example").
    bool hostHasDomainSuffix(const std::string& domain) const;

    bool operator==(const URL& other) const { return m_text == other.m_text; }

private:
    URL() = default;

    std::string m_text;
    std::string m_scheme;
    std::string m_host;
};

}  // namespace platform

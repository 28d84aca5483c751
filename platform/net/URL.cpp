/*
 * Does its URL work through short-lived libcurl handles: the text is parsed into a fresh handle,
 * parts are read or changed, and the whole is read back. parse() is where a URL gets its members,
 * and the appending methods send their result through it again, so text, scheme and host agree.
 */
#include "platform/net/URL.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

struct URLHandleRelease {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using URLHandle = std::unique_ptr<CURLU, URLHandleRelease>;

std::string lowercase(std::string text) {
    // Only ASCII letters change, whatever the locale: 'A' is 65 and 'a' is 97, hence 32.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* text = nullptr;
    // A part the URL lacks gives an error code, so it comes back as nothing. Text that is returned
    // belongs to the caller and must go to curl_free().
    if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

URLHandle handleFor(const std::string& text) {
    URLHandle handle(curl_url());
    if (!handle) return nullptr;
    // Other schemes parse too, so that callers can see and refuse them.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return handle;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string percentEncoded(const std::string& component) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned so that bytes above 127 index the table correctly: 0xE9 gives 14 and 9,
    // written "%E9". "a/b" becomes "a%2Fb".
    for (unsigned char c : component) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // "." and ".." are path steps, not names: encoded, they stay one literal segment.
    if (out == ".") return "%2E";
    if (out == "..") return "%2E%2E";
    return out;
}

}  // namespace

std::optional<URL> URL::parse(const std::string& text) {
    URLHandle handle = handleFor(text);
    if (!handle) return std::nullopt;
    auto whole = part(handle.get(), CURLUPART_URL);
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    if (!whole || !scheme) return std::nullopt;
    URL url;
    // The text kept is the one libcurl writes back, which can differ from the input; operator==
    // compares this form.
    url.m_text = *whole;
    url.m_scheme = lowercase(*scheme);
    url.m_host = lowercase(part(handle.get(), CURLUPART_HOST).value_or(""));
    return url;
}

std::optional<URL> URL::appendingPath(const std::string& path) const {
    URLHandle handle = handleFor(m_text);
    if (!handle) return std::nullopt;
    // Slashes at the joint collapse to one: "/v1/" and "//items" give "/v1/items". An empty path
    // leaves "/v1/".
    std::string joined = part(handle.get(), CURLUPART_PATH).value_or("/");
    while (!joined.empty() && joined.back() == '/') joined.pop_back();
    size_t start = path.find_first_not_of('/');
    joined += "/" + (start == std::string::npos ? std::string() : path.substr(start));
    // Without CURLU_URLENCODE the path is taken as already encoded, so the "%2F" made by
    // percentEncoded() does not become "%252F".
    if (curl_url_set(handle.get(), CURLUPART_PATH, joined.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto whole = part(handle.get(), CURLUPART_URL);
    return whole ? parse(*whole) : std::nullopt;
}

std::optional<URL> URL::appendingPathComponent(const std::string& component) const {
    return appendingPath(percentEncoded(component));
}

bool URL::hostHasDomainSuffix(const std::string& domain) const {
    std::string suffix = lowercase(domain);
    // A domain without its leading dot, or a lone ".", matches nothing.
    if (suffix.size() < 2 || suffix.front() != '.') return false;
    return m_host.size() > suffix.size() &&
           m_host.compare(m_host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string URL::withoutUserInfo() const {
    URLHandle handle = handleFor(m_text);
    if (!handle) return {};
    // A null value removes the part from the handle.
    curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_OPTIONS, nullptr, 0);
    return part(handle.get(), CURLUPART_URL).value_or(std::string());
}

std::string URL::withoutUserInfo(const std::string& text) {
    auto url = parse(text);
    return url ? url->withoutUserInfo() : "(an address that does not parse)";
}

}  // namespace platform

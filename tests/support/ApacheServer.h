#pragma once
// A real WebDAV server for tests: Apache 2 with mod_dav on 127.0.0.1, in a folder of its own with a
// configuration it writes, on free ports for http and https, stopped and its folder removed when the
// object goes. It loads the modules Debian enables as shipped, with Debian's settings for them (so mod_dir
// answers a folder's path without its "/" with a 301), as a server set up from the package would. Locations:
// /dav (Basic), /digest (Digest), /moved (301 to /dav/), /dav/small (request bodies up to 1024 bytes), the
// file /dav/file.txt. Its certificate, for IP 127.0.0.1 only, comes from a test CA that tests trust through
// SSL_CERT_FILE. One thread.

#include <memory>
#include <string>

#include "tests/support/BackgroundProcess.h"

namespace folivan::testing {

class ApacheServer {
public:
    static constexpr const char* user = "anna";
    static constexpr const char* password = "s3cret pass";
    static constexpr const char* digestRealm = "Folivan digest";

    ApacheServer() = default;
    ApacheServer(const ApacheServer&) = delete;
    ApacheServer& operator=(const ApacheServer&) = delete;
    ~ApacheServer();

    // Answers false (with the reason in error()) when Apache could not be set up or did not come up.
    bool start();
    void stop();
    const std::string& error() const { return m_error; }

    int httpPort() const { return m_httpPort; }
    int httpsPort() const { return m_httpsPort; }
    // "http://127.0.0.1:<port>" and "https://127.0.0.1:<port>", without a path.
    std::string httpURL() const;
    std::string httpsURL() const;

    // The CA that signed the server's certificate, and another one that did not.
    std::string caPath() const { return m_root + "/certs/ca.pem"; }
    std::string otherCaPath() const { return m_root + "/certs/other-ca.pem"; }

    // The folder served at /dav, to arrange and inspect files directly.
    std::string davFolder() const { return m_root + "/dav"; }
    // Makes a folder (and its parents) below /dav that the server may write into.
    bool makeFolder(const std::string& relative);
    bool writeFile(const std::string& relative, const std::string& bytes);
    // The access log so far, one line per request: "<request line>" <status> "<User-Agent>".
    std::string accessLog() const;

private:
    bool writeCertificates();
    bool writeConfiguration();
    void giveToServer(const std::string& path);

    std::string m_root;
    std::string m_error;
    int m_httpPort{ -1 };
    int m_httpsPort{ -1 };
    BackgroundProcess m_process;
};

}  // namespace folivan::testing

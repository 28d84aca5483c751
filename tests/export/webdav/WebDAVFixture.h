#pragma once
// A sandbox with the Apache WebDAV server running beside it, its test CA trusted the way OpenSSL finds
// authorities (SSL_CERT_FILE), the file keychain, and a stored-account helper.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "export/webdav/WebDAVProfile.h"
#include "export/webdav/WebDAVSession.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "tests/storage/StoreFixture.h"
#include "tests/support/ApacheServer.h"

namespace folivan::testing {

// How often part occurs in text (overlaps counted).
inline size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The whole file as text (empty when it cannot be read).
inline std::string readBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WebDAVFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        platform::PropertyList::write(platform::Value(platform::Dictionary{ { "keychain", "file" } }),
                                      platform::Sandbox::configurationPath());
        ASSERT_TRUE(m_server.start()) << m_server.error();
        trust(m_server.caPath());
    }
    void TearDown() override {
        m_server.stop();
        ::unsetenv("SSL_CERT_FILE");
        StoreFixture::TearDown();
    }

    static void trust(const std::string& caFile) { ::setenv("SSL_CERT_FILE", caFile.c_str(), 1); }

    static std::shared_ptr<WebDAVProfile> profile(const std::string& url,
                                                  const std::string& login = ApacheServer::user,
                                                  const std::string& password = ApacheServer::password) {
        auto profile = WebDAVProfile::init();
        profile->setUrl(url);
        profile->setLogin(login);
        profile->setPassword(password);
        return profile;
    }
    std::shared_ptr<WebDAVSession> session(const std::string& path,
                                           const std::string& password = ApacheServer::password) {
        return WebDAVSession::initWithProfile(
            profile(m_server.httpURL() + path, ApacheServer::user, password));
    }

    ApacheServer m_server;
};

}  // namespace folivan::testing

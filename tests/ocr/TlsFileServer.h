#pragma once
// OpenSSL's own test server ("openssl s_server -WWW") on 127.0.0.1 with a certificate made for it: it
// serves the files of its folder over https. Its certificate is signed by nobody a client trusts unless
// the client is given certificatePath() as its authority. Started and stopped by the test.

#include <sys/types.h>

#include <string>

namespace folivan::testing {

class TlsFileServer {
public:
    // Serves folder; false from started() when openssl is missing or the server did not come up.
    explicit TlsFileServer(const std::string& folder);
    ~TlsFileServer();
    TlsFileServer(const TlsFileServer&) = delete;
    TlsFileServer& operator=(const TlsFileServer&) = delete;

    bool started() const { return m_pid > 0; }
    // "https://127.0.0.1:<port>".
    std::string baseURL() const;
    std::string certificatePath() const { return m_certificate; }

private:
    std::string m_certificate;
    std::string m_key;
    int m_port{ 0 };
    pid_t m_pid{ -1 };
};

}  // namespace folivan::testing

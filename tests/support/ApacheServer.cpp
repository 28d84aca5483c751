#include "tests/support/ApacheServer.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

constexpr const char* kModules = "/usr/lib/apache2/modules";
constexpr const char* kDebianModuleSettings = "/etc/apache2/mods-available";

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool run(const std::vector<std::string>& argv, std::string& error) {
    ProgramResult result = runProgram(argv);
    if (!result.succeeded()) error = argv[0] + " failed: " + result.err;
    return result.succeeded();
}

}  // namespace

ApacheServer::~ApacheServer() { stop(); }

std::string ApacheServer::httpURL() const { return "http://127.0.0.1:" + std::to_string(m_httpPort); }
std::string ApacheServer::httpsURL() const { return "https://127.0.0.1:" + std::to_string(m_httpsPort); }

bool ApacheServer::start() {
    if (!programAvailable("apache2") && !std::filesystem::exists("/usr/sbin/apache2")) {
        m_error = "apache2 is not installed";
        return false;
    }
    m_root = makeTemporaryFolder("folivan-apache");
    if (m_root.empty()) return false;
    // The server's own user must reach its files below the root.
    ::chmod(m_root.c_str(), 0755);
    for (const char* folder : { "conf", "run", "logs", "lock", "htdocs", "digest", "certs", "dav/small" }) {
        std::filesystem::create_directories(m_root + "/" + folder);
    }
    if (!writeCertificates()) return false;
    writeFile("file.txt", "a file, not a folder\n");
    giveToServer(m_root + "/dav");
    giveToServer(m_root + "/digest");
    giveToServer(m_root + "/lock");
    const std::string binary =
        std::filesystem::exists("/usr/sbin/apache2") ? "/usr/sbin/apache2" : std::string("apache2");
    // A free port may be taken by another test between the choice and the server's bind: then the server
    // ends at once, and it is started again on other ports.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_httpPort = freeLoopbackPort();
        m_httpsPort = freeLoopbackPort();
        while (m_httpsPort == m_httpPort) m_httpsPort = freeLoopbackPort();
        if (!writeConfiguration()) return false;
        for (const char* file : { "/logs/console.log", "/logs/error.log" })
            std::filesystem::remove(m_root + file);
        if (!m_process.start({ binary, "-d", m_root, "-f", m_root + "/conf/httpd.conf", "-DFOREGROUND" }, {},
                             m_root + "/logs/console.log")) {
            m_error = "apache2 did not start";
            return false;
        }
        // Given as long as the server gets on with its start, however slowly a loaded machine lets it.
        ProgressBound bound(m_process.pid(), 30);
        while (!bound.passed()) {
            if (!m_process.running()) break;
            if (loopbackPortAnswers(m_httpPort) && loopbackPortAnswers(m_httpsPort)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_process.stop();
        std::ifstream console(m_root + "/logs/console.log"), log(m_root + "/logs/error.log");
        std::stringstream text;
        text << console.rdbuf() << log.rdbuf();
        m_error = "apache2 did not come up: " + text.str();
        if (m_error.find("Address already in use") == std::string::npos) return false;
    }
    return false;
}

void ApacheServer::stop() {
    m_process.stop();
    if (!m_root.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
        m_root.clear();
    }
}

bool ApacheServer::writeCertificates() {
    const std::string certs = m_root + "/certs/";
    const std::vector<std::string> ec = { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                          "-nodes" };
    auto makeCa = [&](const std::string& name, const std::string& subject) {
        std::vector<std::string> argv = { "openssl", "req", "-x509" };
        argv.insert(argv.end(), ec.begin(), ec.end());
        argv.insert(argv.end(), { "-keyout", certs + name + ".key", "-out", certs + name + ".pem", "-days",
                                  "2", "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE",
                                  "-addext", "keyUsage=critical,keyCertSign,cRLSign" });
        return run(argv, m_error);
    };
    if (!makeCa("ca", "/CN=Folivan Test CA") || !makeCa("other-ca", "/CN=Folivan Other CA")) return false;
    std::vector<std::string> request = { "openssl", "req" };
    request.insert(request.end(), ec.begin(), ec.end());
    request.insert(request.end(), { "-keyout", certs + "server.key", "-out", certs + "server.csr", "-subj",
                                    "/CN=Folivan test server" });
    if (!run(request, m_error)) return false;
    writeText(certs + "server.ext",
              "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    return run({ "openssl", "x509", "-req", "-in", certs + "server.csr", "-CA", certs + "ca.pem", "-CAkey",
                 certs + "ca.key", "-CAcreateserial", "-out", certs + "server.pem", "-days", "2", "-extfile",
                 certs + "server.ext" },
               m_error);
}

bool ApacheServer::writeConfiguration() {
    const std::string conf = m_root + "/conf/";
    if (!run({ "htpasswd", "-b", "-c", conf + "htpasswd", user, password }, m_error)) return false;
    // htdigest only asks at a terminal, so its line is written here: user:realm:md5(user:realm:password).
    writeText(conf + "htdigest", std::string(user) + ":" + digestRealm + ":" +
                                     md5Hex(std::string(user) + ":" + digestRealm + ":" + password) + "\n");
    std::ostringstream c;
    c << "ServerRoot \"" << m_root << "\"\n"
      << "ServerName 127.0.0.1\n"
      << "PidFile \"" << m_root << "/run/httpd.pid\"\n"
      << "DefaultRuntimeDir \"" << m_root << "/run\"\n"
      << "Mutex file:" << m_root << "/run default\n";
    // The modules Debian enables as shipped, with the settings it ships for them (mod_dir, for one,
    // answers a folder's path without its "/" with a redirect), then what a WebDAV server adds.
    // Like Debian, every module is loaded before any settings are read, which ask for other modules.
    const std::vector<std::string> debian = { "access_compat", "alias",      "auth_basic",  "authn_core",
                                              "authn_file",    "authz_core", "authz_host",  "authz_user",
                                              "autoindex",     "deflate",    "dir",         "env",
                                              "filter",        "mime",       "negotiation", "reqtimeout",
                                              "setenvif",      "status" };
    std::vector<std::string> modules = debian;
    modules.insert(modules.end(), { "mpm_prefork", "auth_digest", "dav", "dav_fs", "socache_shmcb", "ssl" });
    for (const auto& module : modules)
        c << "LoadModule " << module << "_module " << kModules << "/mod_" << module << ".so\n";
    for (const auto& module : debian) {
        const std::string settings = std::string(kDebianModuleSettings) + "/" + module + ".conf";
        if (std::filesystem::exists(settings)) c << "Include \"" << settings << "\"\n";
    }
    c << "<FilesMatch \"^\\.ht\">\n  Require all denied\n</FilesMatch>\n";
    if (::geteuid() == 0) c << "User www-data\nGroup www-data\n";
    // One server process and one request per connection: it logs a request before it takes the next
    // connection, so a request sent after others finds their log lines written (see accessLog).
    c << "StartServers 1\nMinSpareServers 1\nMaxSpareServers 1\nServerLimit 1\nMaxRequestWorkers 1\n"
      << "KeepAlive Off\n"
      << "Listen 127.0.0.1:" << m_httpPort << "\n"
      << "Listen 127.0.0.1:" << m_httpsPort << "\n"
      << "ErrorLog \"" << m_root << "/logs/error.log\"\n"
      << "LogLevel warn\n"
      << "LogFormat \"\\\"%r\\\" %>s \\\"%{User-Agent}i\\\"\" folivan\n"
      << "CustomLog \"" << m_root << "/logs/access.log\" folivan\n"
      << "DocumentRoot \"" << m_root << "/htdocs\"\n"
      << "DavLockDB \"" << m_root << "/lock/DavLock\"\n"
      << "SSLSessionCache none\n"
      << "<VirtualHost 127.0.0.1:" << m_httpsPort << ">\n"
      << "  SSLEngine on\n"
      << "  SSLCertificateFile \"" << m_root << "/certs/server.pem\"\n"
      << "  SSLCertificateKeyFile \"" << m_root << "/certs/server.key\"\n"
      << "</VirtualHost>\n"
      << "RedirectMatch 301 ^/moved/?$ http://127.0.0.1:" << m_httpPort << "/dav/\n"
      << "Alias /dav \"" << m_root << "/dav\"\n"
      << "<Directory \"" << m_root << "/dav\">\n"
      << "  Dav On\n  AuthType Basic\n  AuthName \"Folivan test\"\n"
      << "  AuthUserFile \"" << conf << "htpasswd\"\n  Require valid-user\n"
      << "</Directory>\n"
      << "<Directory \"" << m_root << "/dav/small\">\n  LimitRequestBody 1024\n</Directory>\n"
      << "Alias /digest \"" << m_root << "/digest\"\n"
      << "<Directory \"" << m_root << "/digest\">\n"
      << "  Dav On\n  AuthType Digest\n  AuthName \"" << digestRealm << "\"\n  AuthDigestProvider file\n"
      << "  AuthUserFile \"" << conf << "htdigest\"\n  Require valid-user\n"
      << "</Directory>\n";
    return writeText(conf + "httpd.conf", c.str());
}

void ApacheServer::giveToServer(const std::string& path) {
    if (::geteuid() != 0) return;
    passwd* account = ::getpwnam("www-data");
    if (!account) return;
    std::error_code error;
    ::chown(path.c_str(), account->pw_uid, account->pw_gid);
    if (!std::filesystem::is_directory(path)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
        ::chown(entry.path().c_str(), account->pw_uid, account->pw_gid);
    }
}

bool ApacheServer::makeFolder(const std::string& relative) {
    std::error_code error;
    std::filesystem::create_directories(davFolder() + "/" + relative, error);
    giveToServer(davFolder());
    return !error;
}

bool ApacheServer::writeFile(const std::string& relative, const std::string& bytes) {
    const std::string path = davFolder() + "/" + relative;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const bool written = writeText(path, bytes);
    giveToServer(davFolder());
    return written;
}

std::string ApacheServer::accessLog() const {
    // The server writes a request's line after answering it; once it has answered this later request,
    // the lines of all earlier ones are in the file.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(m_httpPort));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /log-mark HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == ssize_t(request.size())) {
            char buffer[4096];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        }
    }
    if (fd >= 0) ::close(fd);
    std::ifstream in(m_root + "/logs/access.log");
    std::string line, text;
    while (std::getline(in, line)) {
        if (line.find("/log-mark ") == std::string::npos) text += line + "\n";
    }
    return text;
}

}  // namespace folivan::testing

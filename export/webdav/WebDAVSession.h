#pragma once
// The connection to the WebDAV server of one account: a neon session for the scheme, host and port of the
// account's address, bounded in time (connect, silence, each request's whole time) and in what a reply may
// bring (bytes, entries), our user agent, Basic and Digest sign-in from the profile (asked once per request),
// certificates verified against the system's authorities and those of the configured "tls_ca_file", and
// redirects reported, never followed. It checks the configured folder, lists sub-folders, uploads with a
// search for a free name, and creates and deletes folders. Each caller makes one for one use; one thread
// at a time; remote objects made from it must go before it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/webdav/SyncSession.h"
#include "export/webdav/WebDAVProfile.h"

struct ne_session_s;

namespace folivan {

class WebDAVRemoteObject;

class WebDAVSession : public SyncSession {
public:
    // How long a request may wait and how much its reply may bring. Sessions read them when made; tests
    // shorten them.
    struct Bounds {
        int connectSeconds{ 5 };
        // Seconds without a byte from the server before a request gives up.
        int silenceSeconds{ 30 };
        // Seconds a request may take in all, however the server trickles: a check or a listing (two
        // requests) ends within a minute.
        int requestSeconds{ 25 };
        // An upload gets the time its body needs at this rate on top (64 kbit/s, a poor mobile link), so
        // big files still go.
        size_t uploadBytesPerSecond{ 8192 };
        size_t replyBytes{ size_t(16) << 20 };
        size_t entries{ 10000 };
    };
    static Bounds bounds();
    static void setBounds(const Bounds& bounds);

    // A folder's sub-folders, or why they could not be listed.
    struct Listing {
        std::vector<std::shared_ptr<SyncUploadTarget>> folders;
        // Empty when the folder was listed whole.
        std::string error;
        // Whether the server showed the path to be a folder, even when its listing was cut.
        bool isFolder{ false };
    };

    // Nothing when the profile's address has no host.
    static std::shared_ptr<WebDAVSession> initWithProfile(const std::shared_ptr<WebDAVProfile>& profile);
    ~WebDAVSession() override;

    SyncResult checkConnection() override;
    // Puts the file into path() under "<name>.<extension>", or the first free "<name>-<n>.<extension>".
    SyncResult upload(const std::string& localPath, const std::string& name, const std::string& extension,
                      const std::string& contentType);
    SyncResult uploadDocument(const Document* document) override;
    SyncResult uploadDocument(const Document* document, const std::string& pdfPath) override;
    std::optional<SyncResult> uploadDocument(
        const Document* document,
        const std::vector<std::pair<std::string, std::string>>& jpegsAndNames) override;
    SyncResult uploadDocumentUsingTextFile(const Document* document, const std::string& textPath) override;
    SyncResult createTarget(const std::string& privateName, const std::string& name) override;
    SyncResult deleteTarget(const std::string& privateName) override;
    std::vector<std::shared_ptr<SyncUploadTarget>> targets() override;
    Listing listTargets();
    std::shared_ptr<SyncUploadTarget> targetFromPrivateName(const std::string& privateName) override;
    void loadChildrenForTarget(SyncUploadTarget& target) override;
    std::string privateNameForTarget(const std::string& name, const SyncUploadTarget* parent) override;

    static std::vector<std::shared_ptr<SyncUploadTarget>> constructChildren(
        const WebDAVRemoteObject& parent, const std::vector<std::shared_ptr<WebDAVRemoteObject>>& children);
    static std::string nameFromPrivateName(const std::string& privateName);

    ne_session_s* session() const { return m_session; }
    const std::string& path() const { return m_path; }
    const std::string& rootpath() const { return m_rootpath; }
    const std::string& scheme() const { return m_scheme; }
    int port() const { return m_port; }

    // Joins like a file system path: one "/" between the parts, repeated "/" collapsed, no "/" at the end
    // (except for "/" itself).
    static std::string appendPathComponent(const std::string& base, const std::string& component);
    // What remote objects report as the reason of a failed request on this neon session.
    static std::string errorText(ne_session_s* session);
    // Called before each request so that a reason from an earlier one is not reported again.
    static void beginRequest(ne_session_s* session);
    // The bounds the session was made with.
    static Bounds boundsOf(ne_session_s* session);
    // Gives the request being made on this neon session the time that a body of that many bytes needs.
    static void allowBody(ne_session_s* session, uint64_t bytes);

    explicit WebDAVSession(std::shared_ptr<WebDAVProfile> profile);

private:
    struct SignIn;
    void trustConfiguredAuthorities();
    static int provideCredentials(void* userdata, const char* realm, int attempt, char* username,
                                  char* password);

    std::shared_ptr<WebDAVProfile> m_profile;
    std::unique_ptr<SignIn> m_signIn;
    ne_session_s* m_session{ nullptr };
    bool m_socketsInitialised{ false };
    std::string m_scheme;
    int m_port{ 0 };
    std::string m_rootpath;
    std::string m_path;
};

}  // namespace folivan

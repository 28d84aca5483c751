// The language catalogue and the download of language files from a server on 127.0.0.1: what becomes
// the language file, what the watcher hears, and what is refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ocr/TessLanguage.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/ProgressView.h"
#include "tests/ocr/OCRFixture.h"
#include "tests/ocr/TlsFileServer.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MeasuredChild.h"
#include "tests/support/RawHttpPeer.h"

namespace folivan::testing {
namespace {

namespace fs = std::filesystem;

class Watcher : public TessLanguageDelegateProtocol {
public:
    void OCRlanguageDownloadStarting(const std::shared_ptr<TessLanguage>&) override {
        events.push_back("starting");
    }
    void OCRlanguageDownloadComplete(const std::shared_ptr<TessLanguage>&) override {
        EXPECT_TRUE(platform::Thread::isMainThread());
        events.push_back("complete");
    }
    void OCRlanguageDownloadFailed(const std::shared_ptr<TessLanguage>&, const std::optional<std::string>& s,
                                   const std::optional<std::string>& e) override {
        EXPECT_TRUE(platform::Thread::isMainThread());
        events.push_back("failed");
        status = s;
        error = e;
    }
    bool ended() const {
        return !events.empty() && (events.back() == "complete" || events.back() == "failed");
    }
    std::vector<std::string> events;
    std::optional<std::string> status, error;
};

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// gzip of that many zero bytes, made in pieces so that the zeros are never held at once.
std::string gzipOfZeros(size_t count) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (size_t left = count; left > 0 || stream.avail_in > 0;) {
        const size_t piece = std::min(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = uInt(piece);
        left -= piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&stream);
    return out;
}

class TessLanguageTest : public OCRFixture {
protected:
    // A real language file, which tesseract loads under any code: the system's English.
    static std::string languageBytes() {
        static const std::string bytes = fileText(systemEnglishFile());
        return bytes;
    }
    void SetUp() override {
        OCRFixture::SetUp();
        TessLanguage::setDownloadOptions({});
        configure("ocr_language_server", m_server.baseURL());
    }
    void TearDown() override {
        TessLanguage::setDownloadOptions({});
        OCRFixture::TearDown();
    }

    // Starts the download of the code and waits for its end.
    void download(const std::string& code) {
        m_language = TessLanguage::language(code);
        m_language->setDelegate(m_watcher);
        m_language->setDownloadBar(m_bar);
        EXPECT_TRUE(m_language->startDownload());
        ASSERT_TRUE(runMainLoopUntil([&] { return m_watcher->ended(); }, 60));
    }
    // Nothing of the language in its folder: no file, no temporary one.
    static bool folderEmpty() { return fs::is_empty(TessLanguage::tesseractDataRoot() + "/tessdata"); }

    LoopbackHttpServer m_server;
    std::shared_ptr<Watcher> m_watcher{ std::make_shared<Watcher>() };
    std::shared_ptr<TessLanguage> m_language;
    std::shared_ptr<platform::ProgressView> m_bar{ std::make_shared<platform::ProgressView>() };
};

TEST_F(TessLanguageTest, APlainOrCompressedReplyBecomesTheLanguageFile) {
    const std::string bytes = languageBytes();
    for (bool gzip : { false, true }) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        fs::remove(TessLanguage::pathForLanguage("deu"));
        m_watcher->events.clear();
        LoopbackHttpServer::Reply reply(200, bytes, "application/octet-stream");
        reply.gzip = gzip;
        m_server.setReply("/tesseract3/deu.traineddata", reply);
        m_bar->setProgress(0);
        download("deu");
        EXPECT_EQ(m_bar->progress(), 1.0f);
        EXPECT_EQ(m_watcher->events, (std::vector<std::string>{ "starting", "complete" }));
        EXPECT_TRUE(m_language->isDownloaded());
        EXPECT_EQ(fileText(TessLanguage::pathForLanguage("deu")), bytes);
        EXPECT_EQ(fs::directory_iterator(TessLanguage::tesseractDataRoot() + "/tessdata")->path().filename(),
                  "deu.traineddata");
        EXPECT_EQ(m_server.requests().back().headers.count("accept-encoding"), 1u);
    }
}

TEST_F(TessLanguageTest, AnErrorReplyACutBodyOrASilentServerLeaveNoFile) {
    download("fra");
    EXPECT_EQ(m_watcher->events, (std::vector<std::string>{ "starting", "failed" }));
    EXPECT_EQ(m_watcher->status, "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(folderEmpty());

    LoopbackHttpServer::Reply cut(200, languageBytes(), "application/octet-stream");
    cut.cutAfter = 1000;
    m_server.setReply("/tesseract3/ita.traineddata", cut);
    download("ita");
    EXPECT_EQ(m_watcher->events.back(), "failed");
    EXPECT_FALSE(m_watcher->status);
    EXPECT_TRUE(m_watcher->error);
    EXPECT_TRUE(folderEmpty());

    TessLanguage::setDownloadOptions({ 30, 1 });
    m_server.setReply("/tesseract3/spa.traineddata",
                      LoopbackHttpServer::Reply(200, "late", "text/plain", 60));
    download("spa");
    EXPECT_EQ(m_watcher->events.back(), "failed");
    EXPECT_EQ(m_watcher->error, "The request timed out.");
    EXPECT_TRUE(folderEmpty());
    EXPECT_FALSE(TessLanguage::language("spa")->isDownloaded());
}

TEST_F(TessLanguageTest, OnlyAFileTesseractLoadsWithinTheSizeCapIsInstalled) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Reply reply;
        const char* error;
        // Served by a peer that streams without a length, in place of the reply.
        bool endless{ false };
    };
    LoopbackHttpServer::Reply bomb(200, gzipOfZeros(size_t(256) << 20), "application/octet-stream");
    bomb.headers = { { "Content-Encoding", "gzip" } };
    RawHttpPeer endless([](const std::string&, const std::function<bool(const std::string&)>& send) {
        if (!send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n"))
            return;
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 80 && send(block); ++i) {
        }
    });
    Case cases[] = {
        { "an HTML page", LoopbackHttpServer::Reply(200, "<html><body>Not here</body></html>", "text/html"),
          "The downloaded file is not a language file that can be used." },
        { "streamed past the cap", {}, "The file is larger than allowed.", true },
        { "a gzip bomb", bomb, "The file is larger than allowed." },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_watcher->events.clear();
        m_server.setReply("/tesseract3/deu.traineddata", c.reply);
        configure("ocr_language_server", c.endless ? endless.baseURL() : m_server.baseURL());
        download("deu");
        EXPECT_EQ(m_watcher->events.back(), "failed");
        EXPECT_EQ(m_watcher->error, c.error);
        EXPECT_FALSE(m_language->isDownloaded());
        EXPECT_TRUE(folderEmpty());
        // The trial folder goes too.
        std::error_code error;
        EXPECT_TRUE(!fs::exists(platform::Sandbox::temporaryPath()) ||
                    fs::is_empty(platform::Sandbox::temporaryPath(), error));
        const ChildCost cost = runInChild([&] {
            auto language = TessLanguage::language("deu");
            auto watcher = std::make_shared<Watcher>();
            language->setDelegate(watcher);
            language->startDownload();
            runMainLoopUntil([&] { return watcher->ended(); }, 60);
            return watcher->events.back() == "failed" ? 0 : 1;
        });
        EXPECT_TRUE(cost.finished);
        EXPECT_EQ(cost.result, 0);
        EXPECT_LT(cost.peakGrowthMB, 100);
        std::printf("[ memory ] language download, %s: peak %.1f MB over idle\n", c.name, cost.peakGrowthMB);
    }
}

TEST_F(TessLanguageTest, TheLogNeverShowsTheAddresssUserPart) {
    configure("ocr_language_server",
              "http://anna:s3cret@127.0.0.1:" + m_server.baseURL().substr(m_server.baseURL().rfind(':') + 1));
    m_server.setReply("/tesseract3/deu.traineddata",
                      LoopbackHttpServer::Reply(200, languageBytes(), "application/octet-stream"));
    platform::ConsoleCapture::start();
    download("deu");
    std::string logged;
    for (const auto& line : platform::ConsoleCapture::lines()) logged += line + "\n";
    EXPECT_EQ(m_watcher->events.back(), "complete");
    EXPECT_NE(logged.find("Downloading http://127.0.0.1:"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("s3cret"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("anna"), std::string::npos) << logged;
}

TEST_F(TessLanguageTest, AFileOnTheDeviceOrARunningDownloadStartsNoRequest) {
    installFile("nld", "data");
    auto present = TessLanguage::language("nld");
    present->setDelegate(m_watcher);
    EXPECT_TRUE(present->startDownload());

    useSystemLanguages();
    auto system = TessLanguage::language("eng");
    system->setDelegate(m_watcher);
    EXPECT_TRUE(system->isDownloaded());
    EXPECT_TRUE(system->startDownload());
    runMainLoopFor(1);
    EXPECT_TRUE(m_watcher->events.empty());
    EXPECT_TRUE(m_server.requests().empty());

    m_server.setReply("/tesseract3/pol.traineddata",
                      LoopbackHttpServer::Reply(200, languageBytes(), "application/octet-stream"));
    auto second = TessLanguage::language("pol");
    download("pol");
    EXPECT_EQ(m_server.requestCount("/tesseract3/pol.traineddata"), 1);
    EXPECT_TRUE(second->startDownload()) << "the file is there now";
    EXPECT_EQ(m_server.requestCount("/tesseract3/pol.traineddata"), 1);
}

TEST_F(TessLanguageTest, TwoStartsOfOneLanguageMakeOneRequest) {
    m_server.setReply("/tesseract3/pol.traineddata",
                      LoopbackHttpServer::Reply(200, languageBytes(), "application/octet-stream"));
    auto first = TessLanguage::language("pol");
    auto second = TessLanguage::language("pol");
    first->setDelegate(m_watcher);
    EXPECT_TRUE(first->startDownload());
    EXPECT_TRUE(second->startDownload());
    ASSERT_TRUE(runMainLoopUntil([&] { return m_watcher->ended(); }, 60));
    EXPECT_EQ(m_watcher->events, (std::vector<std::string>{ "starting", "complete" }));
    EXPECT_EQ(m_server.requestCount("/tesseract3/pol.traineddata"), 1);
}

TEST_F(TessLanguageTest, NoServerOrACodeThatIsNoFileNameFailsWithoutARequest) {
    download("../../etc/passwd");
    EXPECT_EQ(m_watcher->events, (std::vector<std::string>{ "failed" }));
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(TessLanguage::pathForLanguage("a/b"), "");
    EXPECT_FALSE(TessLanguage::downloadURLForLanguage("Eng"));

    m_watcher->events.clear();
    configure("ocr_language_server", "");
    download("eng");
    EXPECT_EQ(m_watcher->events, (std::vector<std::string>{ "failed" }));
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(TessLanguageTest, ACertificateNobodyTrustsFailsAndTheConfiguredAuthorityIsTrusted) {
    std::string served = m_root + "/served";
    fs::create_directories(served + "/tesseract3");
    std::ofstream(served + "/tesseract3/eng.traineddata", std::ios::binary) << languageBytes();
    TlsFileServer tls(served);
    ASSERT_TRUE(tls.started());
    configure("ocr_language_server", tls.baseURL());

    download("eng");
    EXPECT_EQ(m_watcher->events.back(), "failed");
    EXPECT_TRUE(folderEmpty());

    m_watcher->events.clear();
    configure("tls_ca_file", tls.certificatePath());
    download("eng");
    EXPECT_EQ(m_watcher->events.back(), "complete");
    EXPECT_EQ(fileText(TessLanguage::pathForLanguage("eng")), languageBytes());
}

TEST_F(TessLanguageTest, TheCatalogueNamesAndPlaces) {
    EXPECT_EQ(TessLanguage::allLanguagesDict().size(), 36u);
    EXPECT_EQ(TessLanguage::uiNameFor("srp"), "Serbian (Latin)");
    EXPECT_EQ(TessLanguage::uiNameFor("slk"), "Slovakian");
    EXPECT_EQ(TessLanguage::uiNameFor("deu-frak"), "German (Fraktur)");
    EXPECT_FALSE(TessLanguage::uiNameFor("xyz"));
    EXPECT_FALSE(TessLanguage::language("xyz")->uiname());
    EXPECT_EQ(TessLanguage::language("chi_sim")->description(),
              "Tesseract language Chinese (Simplified) (chi_sim)");
    ASSERT_TRUE(TessLanguage::downloadURLForLanguage("chi_sim"));
    EXPECT_TRUE(
        TessLanguage::downloadURLForLanguage("chi_sim")->ends_with("/tesseract3/chi_sim.traineddata"));
    EXPECT_EQ(TessLanguage::pathForLanguage("eng"),
              TessLanguage::tesseractDataRoot() + "/tessdata/eng.traineddata");

    installFile("eng", "e");
    installFile("deu", "d");
    std::ofstream(TessLanguage::pathForLanguage("fra") + ".download") << "an unfinished download";
    auto languages = TessLanguage::downloadedLanguages();
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0]->lang(), "deu");
    EXPECT_FALSE(languages[0]->selected());
    EXPECT_EQ(languages[1]->lang(), "eng");
    EXPECT_TRUE(languages[1]->selected());

    // The system's catalogue languages join the user's, each once; its "srp" is Cyrillic and does not
    // count, and its script-detection data is no language.
    for (const char* name : { "eng", "ita", "srp", "osd" })
        std::ofstream(m_systemFolder + "/" + name + ".traineddata") << name;
    languages = TessLanguage::downloadedLanguages();
    ASSERT_EQ(languages.size(), 3u);
    EXPECT_EQ(languages[0]->lang(), "ita");
    EXPECT_TRUE(TessLanguage::language("ita")->isDownloaded());
    EXPECT_FALSE(TessLanguage::language("srp")->isDownloaded());
    EXPECT_EQ(TessLanguage::installedPathForLanguage("eng"), TessLanguage::pathForLanguage("eng"));
}

}  // namespace
}  // namespace folivan::testing

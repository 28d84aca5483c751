// One installation run headless for tests of two installations that share an iCloud container: the
// installation's sandbox is FOLIVAN_HOME (its configuration names the container), commands come one per
// line on standard input and each gets one line of answer on standard output. The main thread runs the
// main run loop; commands are read on a thread of their own and run on the main queue, and waits happen
// on the reading thread, so notices and imports go on while a command waits.
//
//   open                          open the stores; "ready cloud=<0|1>" once they are ready
//   create <cloud|local>          a document with one page whose original is saved: "created <doc> <page>"
//   list <cloud|local>            "documents <n> <doc>:<pages> ..."
//   to-process <cloud|local>      the store's pagesInNeedOfProcessing: "pages <n> <page> ..."
//   write-processed <page>        writes the page's processed image: "saved" or "failed"
//   present-processed <page>      opens a wrapper on the page's processed file and keeps it: "presenting"
//   reports                       what that wrapper reported: "changed <n> deleted <m>"
//   delete-page <page>            deletes the page and commits: "deleted" or "missing"
//   move <doc> <cloud|local>      moves the document to the store on the "Document Update Thread": "moved"
//                                 or "failed"
//   move-killed <doc> <cloud|local> <n>
//                                 the same move, with the process killed (SIGKILL) after its n-th step
//   notices                       "notices <n>": the "ThreadDatabaseChange" notices seen so far
//   wait-notices <n> <seconds>    waits until n notices were seen: "notices <n>"
//   has-log <text>                whether a console line contained the text: "yes" or "no"
//   resync                        requests an iCloud resynchronisation at the next launch: "ok"
//   fail-additions <k> <code>     the next k iCloud store additions fail with code: "ok"
//   quit                          ends the process (so does the end of the input)

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "core/Settings.h"
#include "core/ThreadManager.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "storage/CloudImageFile.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/Page.h"

namespace folivan {
namespace {

// Counts what one page file wrapper reports, from the file-access threads.
class Reporter : public CloudFileChangeProtocol {
public:
    void cloudFileChanged(CloudImageFile&) override { ++changed; }
    void cloudFileDeleted(CloudImageFile&) override { ++deleted; }
    void cloudFileOpenFailed(CloudImageFile&) override { ++failed; }
    void cloudFileSaveFailed(CloudImageFile&) override { ++failed; }
    void cloudFileSaveSuccess(CloudImageFile&) override { ++saved; }

    std::atomic<int> changed{ 0 };
    std::atomic<int> deleted{ 0 };
    std::atomic<int> failed{ 0 };
    std::atomic<int> saved{ 0 };
};

constexpr double commandTimeout = 20;

class Driver {
public:
    Driver() {
        platform::NotificationCenter::defaultCenter().addObserver(
            this, ThreadDatabaseChangeNotification, nullptr,
            [this](const platform::Notification&) { ++m_notices; });
    }

    std::string run(const std::string& line) {
        std::istringstream words(line);
        std::string command, argument;
        words >> command >> argument;
        if (command == "open") return open();
        if (command == "create") return onMain([&] { return create(argument); });
        if (command == "list") return onMain([&] { return list(argument); });
        if (command == "to-process") return onMain([&] { return toProcess(argument); });
        if (command == "write-processed") return writeProcessed(argument);
        if (command == "present-processed") return presentProcessed(argument);
        if (command == "reports") return reports();
        if (command == "delete-page") return onMain([&] { return deletePage(argument); });
        if (command == "move" || command == "move-killed") {
            std::string storeName;
            int steps = 0;
            words >> storeName >> steps;
            if (command == "move-killed") {
                auto taken = std::make_shared<std::atomic<int>>(0);
                Document::setAfterMoveStep([taken, steps] {
                    if (++*taken == steps) ::kill(::getpid(), SIGKILL);
                });
            }
            return move(argument, storeName);
        }
        if (command == "notices") return "notices " + std::to_string(m_notices);
        if (command == "wait-notices") {
            double seconds = 0;
            words >> seconds;
            waitFor([&] { return m_notices >= std::stoi(argument); }, seconds);
            return "notices " + std::to_string(m_notices);
        }
        if (command == "has-log") {
            std::string text = line.substr(line.find(' ') + 1);
            return platform::ConsoleCapture::hasLineContaining(text) ? "yes" : "no";
        }
        if (command == "resync")
            return onMain([] {
                Settings::setShouldResyncCloud(true);
                return std::string("ok");
            });
        if (command == "fail-additions") {
            int code = 0;
            words >> code;
            platform::PersistentStoreCoordinator::failNextUbiquitousStoreAdditions(std::stoi(argument), code);
            return "ok";
        }
        return "unknown command";
    }

private:
    static std::string onMain(const std::function<std::string()>& work) {
        std::string answer;
        platform::DispatchQueue::main().sync([&] { answer = work(); });
        return answer;
    }

    static bool waitFor(const std::function<bool()>& condition, double seconds = commandTimeout) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    static std::shared_ptr<DocumentStore> store(const std::string& name) {
        return name == "cloud" ? DocumentStore::cloudInstance() : DocumentStore::localInstance();
    }

    std::string open() {
        onMain([] {
            ThreadManager::start();
            DocumentStore::initInstances();
            return std::string();
        });
        bool ready = waitFor([] {
            return onMain([] {
                       auto cloud = DocumentStore::cloudInstance();
                       bool ready = DocumentStore::localInstance()->readinessStepRan() &&
                                    (!cloud || cloud->readinessStepRan());
                       return std::string(ready ? "1" : "");
                   }) == "1";
        });
        if (!ready) return "timeout";
        return onMain(
            [] { return std::string("ready cloud=") + (DocumentStore::isCloudReady() ? "1" : "0"); });
    }

    std::string create(const std::string& storeName) {
        auto target = store(storeName);
        auto page = target ? target->createNewOrphanPageForCategory(DocumentPreset::classUuid) : nullptr;
        if (!page) return "failed";
        page->setStateIsOriginalSaved(true);
        if (!DocumentStore::commitMOC(target->threadManagedObjectContext())) return "failed";
        return "created " + page->document()->documentUUID() + " " + page->pageUUID();
    }

    std::string list(const std::string& storeName) {
        auto target = store(storeName);
        std::string answer;
        size_t count = 0;
        for (const auto& document :
             target ? target->documentList() : std::vector<std::shared_ptr<Document>>()) {
            answer += " " + document->documentUUID() + ":" + std::to_string(document->pages().size());
            ++count;
        }
        return "documents " + std::to_string(count) + answer;
    }

    std::string toProcess(const std::string& storeName) {
        auto target = store(storeName);
        auto pages = target ? target->pagesInNeedOfProcessing() : std::vector<std::shared_ptr<Page>>();
        std::string answer = "pages " + std::to_string(pages.size());
        for (const auto& page : pages) answer += " " + page->pageUUID();
        return answer;
    }

    std::string writeProcessed(const std::string& pageUUID) {
        auto reporter = std::make_shared<Reporter>();
        std::string started = onMain([&] {
            auto page = DocumentStore::pageForUUIDInAnyStore(pageUUID);
            if (!page) return std::string();
            auto image = platform::BitmapContext::render(64, 48, [](platform::BitmapContext&) {});
            page->saveProcessedImage(image, reporter);
            return std::string("started");
        });
        if (started.empty()) return "missing";
        waitFor([&] { return reporter->saved + reporter->failed > 0; });
        return reporter->saved > 0 ? "saved" : "failed";
    }

    std::string presentProcessed(const std::string& pageUUID) {
        m_presented = std::make_shared<Reporter>();
        std::string opened = onMain([&] {
            auto page = DocumentStore::pageForUUIDInAnyStore(pageUUID);
            if (!page) return std::string();
            m_presentedFile = page->processedCloudImage();
            m_presentedFile->setDelegate(m_presented);
            m_presentedFile->beginOpen();
            return std::string("started");
        });
        if (opened.empty()) return "missing";
        waitFor([&] { return m_presented->changed + m_presented->failed > 0; });
        return m_presented->changed > 0 ? "presenting" : "failed";
    }

    std::string reports() const {
        if (!m_presented) return "changed 0 deleted 0";
        return "changed " + std::to_string(m_presented->changed) + " deleted " +
               std::to_string(m_presented->deleted);
    }

    std::string deletePage(const std::string& pageUUID) {
        auto page = DocumentStore::pageForUUIDInAnyStore(pageUUID);
        if (!page || !page->store()) return "missing";
        auto target = page->store();
        if (!target->deletePage(pageUUID) || !DocumentStore::commitMOC(target->threadManagedObjectContext()))
            return "failed";
        return "deleted";
    }

    static std::string move(const std::string& documentUUID, const std::string& storeName) {
        auto target = store(storeName);
        auto answer = std::make_shared<std::atomic<int>>(-1);
        ThreadManager::documentThread()->perform(
            [=] { *answer = Document::moveToStoreInt(target, documentUUID) ? 1 : 0; });
        waitFor([&] { return *answer >= 0; });
        return *answer == 1 ? "moved" : "failed";
    }

    std::atomic<int> m_notices{ 0 };
    std::shared_ptr<Reporter> m_presented;
    std::shared_ptr<CloudImageFile> m_presentedFile;
};

void readCommands(Driver& driver) {
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        std::cout << driver.run(line) << std::endl;
    }
    std::cout.flush();
    // The stores' threads never end; nothing is left to save, so the process ends at once.
    std::_Exit(0);
}

}  // namespace
}  // namespace folivan

int main() {
    kes_log_init();
    platform::ConsoleCapture::start();
    auto* driver = new folivan::Driver;
    std::thread reader([driver] { folivan::readCommands(*driver); });
    reader.detach();
    platform::RunLoop::main().run();
    return 0;
}

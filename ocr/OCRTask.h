#pragma once
// Recognises one page at a time in one language and stores the result on the page: the language, the
// plain text, the character boxes and the size of the picture the boxes refer to. processSinglePage runs
// on a background thread of its owner; cancel may be set from any thread and is never cleared, so every
// later page of a cancelled task ends cancelled too. Made with make(): when the owner lets go of the
// task while a recognition runs, that recognition is cancelled ("Cancelling OCR"), and the task lives on
// until it has stopped.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace folivan {

class OCRTaskDelegateProtocol;
class TesseractWrapper;

class OCRTask {
public:
    static std::shared_ptr<OCRTask> make();
    ~OCRTask();
    OCRTask(const OCRTask&) = delete;
    OCRTask& operator=(const OCRTask&) = delete;

    // Recognises page pageUUID in langId. False when the language file is missing, the engine cannot load
    // it or fails, or the run was cancelled: the page is then left as it was. True otherwise, also for a
    // page without a processed picture (nothing is written then).
    bool processSinglePage();
    // Asks the delegate; true to go on.
    bool tesseractProgress(float progress);
    // The engine's monitor: info is the task.
    static bool tess_mon(void* info, int progress, int words);

    std::string langId() const;
    void setLangId(std::string code);
    std::string pageUUID() const;
    void setPageUUID(std::string uuid);
    // Not held: the delegate outlives the task's recognitions.
    void setDelegate(OCRTaskDelegateProtocol* delegate) { m_delegate = delegate; }
    bool cancel() const { return m_cancel.load(); }
    void setCancel(bool cancel) { m_cancel.store(cancel); }
    // The text of the last page recognised.
    std::string simpleOcrData() const;

private:
    OCRTask() = default;
    // The owner's last reference went.
    void ownerReleased();

    mutable std::mutex m_mutex;
    std::string m_langId;
    std::string m_pageUUID;
    std::string m_simpleOcrData;
    std::atomic<OCRTaskDelegateProtocol*> m_delegate{ nullptr };
    std::atomic<bool> m_cancel{ false };
    std::atomic<bool> m_engineExists{ false };
    std::weak_ptr<OCRTask> m_self;
};

}  // namespace folivan

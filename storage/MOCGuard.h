#pragma once
// Owns one thread's context for one store, kept in the thread's dictionary, and keeps it current: every
// save of another context of the same store (and, for the iCloud store, every import of another
// installation's changes) is merged into it on its own thread (at once when the save is
// made on that thread, otherwise performed there when it next runs its run loop). A thread that does not
// run its run loop (noRunLoop) is sent no merges and sees other threads' saves by fetching anew. When the
// thread ends the guard stops listening; it is then released on the main thread.

#include <atomic>
#include <memory>

#include "platform/data/ObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"

namespace folivan {

class DocumentStore;

class MOCGuard : public std::enable_shared_from_this<MOCGuard> {
public:
    // A guard for the calling thread with a new context of the store; a nil store gives a context with no
    // coordinator.
    static std::shared_ptr<MOCGuard> init(const std::shared_ptr<DocumentStore>& store);
    ~MOCGuard();
    MOCGuard(const MOCGuard&) = delete;
    MOCGuard& operator=(const MOCGuard&) = delete;

    bool isCloud() const { return m_isCloud; }
    bool isValid() const { return m_isValid; }
    const std::shared_ptr<platform::Thread>& myThread() const { return m_myThread; }
    bool noRunLoop() const { return m_noRunLoop; }
    void setNoRunLoop(bool noRunLoop) { m_noRunLoop = noRunLoop; }
    const std::shared_ptr<platform::ObjectContext>& managedObjectContext() const {
        return m_managedObjectContext;
    }

    // Runs on the saving thread, once per save of any context, and on the importing thread per import.
    void handleNSManagedObjectContextDidSaveNotification(const platform::Notification& notification);
    // Runs on the guard's thread as it ends.
    void threadExit(const platform::Notification& notification);

private:
    MOCGuard() = default;
    void merge(const std::shared_ptr<const platform::ObjectContextChanges>& changes);

    bool m_isCloud{ false };
    std::atomic<bool> m_isValid{ true };
    std::shared_ptr<platform::Thread> m_myThread;
    std::atomic<bool> m_noRunLoop{ false };
    std::shared_ptr<platform::ObjectContext> m_managedObjectContext;
};

}  // namespace folivan

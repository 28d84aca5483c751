/*
 * Gives the calling thread a context and subscribes it to save and import notices, which the
 * handler receives on whichever thread posted them. The handler drops those that do not concern
 * this context, and merge() applies the rest at once or queues them to the owning thread, under
 * the context's lock either way. Once threadExit() has cleared m_isValid, late notices are
 * ignored.
 */
#include "storage/MOCGuard.h"

#include "core/Log.h"
#include "platform/foundation/DispatchQueue.h"
#include "storage/DocumentStore.h"

namespace folivan {

using platform::NotificationCenter;

std::shared_ptr<MOCGuard> MOCGuard::init(const std::shared_ptr<DocumentStore>& store) {
    std::shared_ptr<MOCGuard> guard(new MOCGuard);
    guard->m_myThread = platform::Thread::current();
    guard->m_isCloud = store && store->isCloud();
    KES_LOG("Created %@ MOC for thread %@, runloop mode %d", guard->m_isCloud ? "iCloud" : "local",
            guard->m_myThread->description(), 0);
    guard->m_managedObjectContext =
        platform::ObjectContext::make(store ? store->persistentStoreCoordinator() : nullptr);

    // The center holds the guard weakly: its thread's dictionary owns it.
    std::weak_ptr<MOCGuard> weak = guard;
    auto& center = NotificationCenter::defaultCenter();
    // Filtered by this thread's object, so another thread's exit does not end this guard. The save
    // observer below passes no object and hears every context, which is why the handler has to
    // sort the notices itself.
    center.addObserver(guard.get(), platform::ThreadWillExitNotification, guard->m_myThread.get(),
                       [weak](const platform::Notification& notification) {
                           if (auto alive = weak.lock()) alive->threadExit(notification);
                       });
    auto merge = [weak](const platform::Notification& notification) {
        if (auto alive = weak.lock()) alive->handleNSManagedObjectContextDidSaveNotification(notification);
    };
    center.addObserver(guard.get(), platform::ObjectContextDidSaveNotification, nullptr, merge);
    if (guard->m_isCloud)
        center.addObserver(guard.get(),
                           platform::PersistentStoreDidImportUbiquitousContentChangesNotification, nullptr,
                           merge);
    return guard;
}

MOCGuard::~MOCGuard() {
    // Observers are registered under this address, so they must be gone before the memory is. This
    // also covers a guard released without a thread exit.
    NotificationCenter::defaultCenter().removeObserver(this);
    KES_LOG("MOCGuard dealloc for thread %@", m_myThread ? m_myThread->description() : std::string("(null)"));
}

void MOCGuard::handleNSManagedObjectContextDidSaveNotification(const platform::Notification& notification) {
    if (!m_isValid || !m_myThread->isExecuting()) return;
    // The pointer form of any_cast yields null for a payload of another type instead of throwing,
    // so such a notice is ignored.
    auto changes =
        std::any_cast<std::shared_ptr<const platform::ObjectContextChanges>>(&notification.payload);
    if (!changes || !*changes) return;
    // An import's object is the importing coordinator, not a context.
    if (notification.name == platform::PersistentStoreDidImportUbiquitousContentChangesNotification) {
        if (!m_isCloud) {
            KES_LOG("Ignoring merge from iCloud, not cloud store");
            return;
        }
        KES_LOG("Incoming merge from iCloud");
        merge(*changes);
        return;
    }
    if (notification.object == m_managedObjectContext.get()) {
        KES_LOG("ignoring merge from myself");
        return;
    }
    // Contexts of one store share its coordinator: a save on thread A's local context reaches
    // thread B's local guard but not B's iCloud guard. The null test keeps two contexts without a
    // coordinator from counting as the same store.
    if (!(*changes)->coordinator() ||
        (*changes)->coordinator() != m_managedObjectContext->persistentStoreCoordinator()) {
        KES_LOG("ignoring merge from another store");
        return;
    }
    KES_LOG("Incoming merge from another MOC");
    merge(*changes);
}

void MOCGuard::merge(const std::shared_ptr<const platform::ObjectContextChanges>& changes) {
    if (platform::Thread::current() == m_myThread) {
        if (m_noRunLoop) {
            KES_LOG("Merging without runloop");
        } else {
            KES_LOG("Merging in current thread");
        }
        std::lock_guard lock(*m_managedObjectContext);
        m_managedObjectContext->mergeChanges(*changes);
    } else if (m_noRunLoop) {
        // The merge would wait in a run loop that never runs; the thread fetches anew instead.
        KES_LOG("Not dispatching merge to thread %@ without runloop", m_myThread->description());
        return;
    } else {
        KES_LOG("Dispatching merge to thread %@", m_myThread->description());
        // The block holds the context and the changes but not the guard, so a queued merge stays
        // valid even if the guard is released before the thread gets to it.
        bool queued = m_myThread->perform([context = m_managedObjectContext, changes] {
            std::lock_guard lock(*context);
            context->mergeChanges(*changes);
        });
        if (!queued)
            KES_LOG("Exception occured while attempting to merge %@", "thread does not run its run loop");
    }
    KES_LOG("MOC merge done");
}

void MOCGuard::threadExit(const platform::Notification&) {
    // The exchange lets only the first call go on. The flag falls before the observers are
    // removed, so a save being announced on another thread meanwhile stops at the handler's first
    // check.
    if (!m_isValid.exchange(false)) return;
    NotificationCenter::defaultCenter().removeObserver(this, platform::ObjectContextDidSaveNotification);
    NotificationCenter::defaultCenter().removeObserver(
        this, platform::PersistentStoreDidImportUbiquitousContentChangesNotification);
    KES_LOG("Thread exit notification");
    // The thread's dictionary lets go of the guard now; this step keeps it until it has run.
    platform::DispatchQueue::main().async(
        [guard = shared_from_this()] { NotificationCenter::defaultCenter().removeObserver(guard.get()); });
}

}  // namespace folivan

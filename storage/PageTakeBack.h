#pragma once
// Takes back the pages whose original picture could not be written, so that none outlives the failure: the
// page goes from its store, and its document with it when it held no other page. A take-back that its store
// could not commit (the disk that refused the picture is full for the database too) is tried again after
// the next commit that any context of a store makes, never in a loop of its own; and a store being set up
// removes the pages that no earlier run could take back. Shared state; main thread, but where it says.

#include <string>

namespace folivan {

class DocumentStore;

// Posted on the main thread when a store's set-up removed pages that earlier runs could not take back;
// object: the store, user info: "pages" and "documents" (those that held no other page), counts.
inline constexpr const char* PagesTakenBackAtSetUpNotification = "PagesTakenBackAtSetUp";

class PageTakeBack {
public:
    // Takes the page back now, in a context of its own, unless its original was saved meanwhile; when
    // that cannot be committed, again after the next commit. Answers whether the page is gone (or was never
    // there). Main thread.
    static bool takeBack(const std::string& pageUUID);

    struct Removal {
        int pages{ 0 };
        // Those that held no other page.
        int documents{ 0 };
    };
    // In the store's set-up, before readiness, in the calling thread's context of it, unsaved: removes
    // this installation's pages that were never saved and are not ready, and whose original is not on
    // disk. A page whose original is on disk is never removed here.
    static Removal removeLeftovers(DocumentStore& store);
};

}  // namespace folivan

#pragma once
// The notice the page processor and the upload queue post on the main queue when their job count changes;
// the application delegate turns it into completion banners. Its object is the posting queue.

namespace folivan {

inline constexpr const char* FolivanJobQueueStateChangedNotification = "FolivanJobQueueStateChanged";

}  // namespace folivan

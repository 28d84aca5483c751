#pragma once
// The notifications of the application's life cycle, posted on the main thread by the application object
// right after its delegate has heard of the step. Named down here so that services below the interface
// (the camera's capture session, the sensors) can follow the application into the background and out of
// it.

#include <functional>

namespace platform {

inline constexpr const char* ApplicationWillResignActiveNotification = "ApplicationWillResignActive";
inline constexpr const char* ApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackground";
inline constexpr const char* ApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";
inline constexpr const char* ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";

// Calls the handler on the main thread with true as the application enters the background and with false
// as it comes back, until NotificationCenter::defaultCenter().removeObserver(observer).
void followApplicationBackground(const void* observer, std::function<void(bool inBackground)> handler);

}  // namespace platform

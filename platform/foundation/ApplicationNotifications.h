#pragma once
// The notifications of the application's life cycle, posted on the main thread by the application object
// right after its delegate has heard of the step. Named down here so that services below the interface
// (the camera's capture session) can follow the application into the background and out of it.

namespace platform {

inline constexpr const char* ApplicationWillResignActiveNotification = "ApplicationWillResignActive";
inline constexpr const char* ApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackground";
inline constexpr const char* ApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";
inline constexpr const char* ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";

}  // namespace platform

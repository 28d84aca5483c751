#pragma once
// Plays a sound resource of the application (type "aiff"), one at a time. Main thread only; the current
// player is process-wide and stays until the next sound or stop().

#include <string>

namespace folivan {

class AudioController {
public:
    static void playAudio(const std::string& name);
    static void stop();
};

}  // namespace folivan

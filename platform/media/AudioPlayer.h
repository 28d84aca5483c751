#pragma once
// A sound player made from the bytes of a sound file. The desktop build plays nothing aloud: it records
// what was played, so that tests and people can see which sound went out. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

class AudioPlayer {
public:
    // Null when there are no bytes.
    static std::shared_ptr<AudioPlayer> create(Data bytes, std::string name);

    bool prepareToPlay() { return m_prepared = true; }
    bool play();
    void stop();
    bool isPlaying() const { return m_playing; }
    const std::string& name() const { return m_name; }

    // The names of the sounds started since the last clear, oldest first.
    static std::vector<std::string> playedSounds();
    static void clearPlayedSounds();

    AudioPlayer(Data bytes, std::string name) : m_bytes(std::move(bytes)), m_name(std::move(name)) {}

private:
    Data m_bytes;
    std::string m_name;
    bool m_prepared{ false };
    bool m_playing{ false };
};

}  // namespace platform

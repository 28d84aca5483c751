/*
 * Keeps one list of started sounds for the whole process, to which play adds a name and of which
 * playedSounds returns a copy.
 */
#include "platform/media/AudioPlayer.h"

namespace platform {

namespace {
std::vector<std::string>& played() {
    // Never deleted, so the list outlives static objects destroyed at exit.
    static auto* names = new std::vector<std::string>();
    return *names;
}
}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::create(Data bytes, std::string name) {
    if (bytes.empty()) return nullptr;
    return std::make_shared<AudioPlayer>(std::move(bytes), std::move(name));
}

bool AudioPlayer::play() {
    m_playing = true;
    played().push_back(m_name);
    return true;
}

void AudioPlayer::stop() { m_playing = false; }

std::vector<std::string> AudioPlayer::playedSounds() { return played(); }

void AudioPlayer::clearPlayedSounds() { played().clear(); }

}  // namespace platform

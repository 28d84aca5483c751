/*
 * Starting a sound first ends the current one, then loads the named resource into memory and hands
 * it to a new player, kept in a slot that both calls share. A failure at any step leaves silence.
 */
#include "capture/AudioController.h"

#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/media/AudioPlayer.h"

namespace folivan {

namespace {
std::shared_ptr<platform::AudioPlayer>& currentPlayer() {
    // Never deleted, so no player is destroyed among the static destructors at exit.
    static auto* player = new std::shared_ptr<platform::AudioPlayer>();
    return *player;
}
}  // namespace

void AudioController::playAudio(const std::string& name) {
    stop();
    const std::string path = platform::Bundle::pathForResource(name, "aiff");
    if (!platform::fileExists(path)) {
        platform::Console::write("Can't find audio file named " + name);
        return;
    }
    auto bytes = platform::readFile(path, std::size_t{ 64 } << 20);
    if (!bytes) {
        platform::Console::write("Can't read audio file named " + name);
        return;
    }
    auto player = platform::AudioPlayer::create(std::move(*bytes), name);
    if (!player) return;
    // The slot keeps the player alive after this function returns and lets stop() reach it.
    currentPlayer() = player;
    player->prepareToPlay();
    player->play();
}

void AudioController::stop() {
    if (auto& player = currentPlayer()) {
        player->stop();
        player.reset();
    }
}

}  // namespace folivan

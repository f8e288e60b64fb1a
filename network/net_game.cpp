#include "network/net_game.h"

#include <ctime>

#include "frame/gp2x/system.h"

NetGame* netGame = nullptr;

NetGame::NetGame() {
    pthread_mutex_init(&netGameMutex, nullptr);
}

namespace {
uint8_t ReadLocked(NetGame& game, const uint8_t& field) {
    pthread_mutex_lock(&game.netGameMutex);
    uint8_t value = field;
    pthread_mutex_unlock(&game.netGameMutex);
    return value;
}
}  // namespace

void StopNetGameWorker(NetGame& game) {
    pthread_mutex_lock(&game.netGameMutex);
    game.stopRequested = 1;
    pthread_mutex_unlock(&game.netGameMutex);
    const timespec pause{0, 50000};
    while (ReadLocked(game, game.workerRunning) != 0) SleepNanoseconds(&pause);
}

void DestroyNetGame(NetGame* game) {
    if (game == nullptr) return;
    // Goodbyes and socket teardown belong to a game that was hosted or
    // joined; without a transport the sockets stay closed (-1).
    StopNetGameWorker(*game);
    pthread_mutex_destroy(&game->netGameMutex);
    game->replies.Clear();
    game->inbox.Clear();
    game->remotePlayers.Clear();
    game->localPlayers.Clear();
    delete game;
}

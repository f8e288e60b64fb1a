// The net game object: the one record of a multi-player network game, its
// player entries and message queues, shared by the main thread and the
// network worker under netGameMutex.
//
// This build has no network transport, so no game is ever hosted or joined:
// the object lives from start-up to shutdown in its idle state, no socket is
// opened and no worker starts.
#pragma once

#include <pthread.h>

#include <cstdint>

constexpr int kNetMessageBufferSize = 1044;
constexpr int kNetGameNameBytes = 128;
constexpr int kNoSocket = -1;

struct NetMessage {
    uint8_t bytes[kNetMessageBufferSize];
};

// A text message delivered to a player, or a message read or answered.
struct QueuedMessage {
    QueuedMessage* previous;
    QueuedMessage* next;
    NetMessage message;
};

// A doubly linked list that owns its nodes; nodes join at the tail.
template <typename Node>
struct NetList {
    Node* head = nullptr;
    Node* tail = nullptr;
    int32_t count = 0;

    void Clear() {
        while (head != nullptr) {
            Node* next = head->next;
            delete head;
            head = next;
        }
        tail = nullptr;
        count = 0;
    }
};

struct PlayerRecord {
    int32_t socket;
    int32_t id;
    uint8_t kind;
    uint8_t reserved;
    char name[kNetGameNameBytes];
    NetList<QueuedMessage> queue;
};

struct PlayerEntry {
    PlayerEntry* previous;
    PlayerEntry* next;
    PlayerRecord record;
    ~PlayerEntry() { record.queue.Clear(); }
};

struct NetGame {
    NetGame();

    int32_t nextPlayerId = 101;
    int32_t ownId = -1;
    uint8_t isHost = 0;
    int32_t listenSocket = kNoSocket;
    int32_t clientSocket = kNoSocket;
    NetList<PlayerEntry> localPlayers;
    NetList<PlayerEntry> remotePlayers;
    int32_t netType = 0;
    int32_t socketType = 0;
    uint8_t stopRequested = 1;
    uint8_t workerRunning = 0;
    pthread_mutex_t netGameMutex;
    NetList<QueuedMessage> inbox;
    NetList<QueuedMessage> replies;
};

extern NetGame* netGame;

// Asks the worker to end and waits until it has; at once when none runs.
void StopNetGameWorker(NetGame& game);

// Shutdown's share: stops the worker, frees the lists and the object.
void DestroyNetGame(NetGame* game);

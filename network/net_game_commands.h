// The commands of network games: host or join a game, create players, send
// and receive text, ask the host about the players. They run on the main
// thread; the worker does the traffic. Ids and ports given as text are read
// with strtod and truncated toward zero.
#pragma once

#include <cstdint>

#include "network/net_game.h"
#include "runtime/runtime_string.h"

// Real-time budgets of the waits for the worker and the host.
constexpr int kNetIdWaitMs = 3000;      // an entry's id from the host
constexpr int kNetAnswerWaitMs = 1000;  // the answer to a request

// The port a port text names: 26000 when it is not above 0, else its value
// truncated and kept modulo 65,536.
uint16_t NetGamePort(const RuntimeString& text);

// Sends a request (type, length and payload filled) from this machine's
// entry to the host and waits for its answer, which then fills message.
// false when no answer came.
bool NetSendAndWait(NetGame& game, NetMessage& message);

// gameName is not read.
double HOSTNETGAME(const RuntimeString& gameName, const RuntimeString& port);
double JOINNETGAME(const RuntimeString& gameName, const RuntimeString& address,
                   const RuntimeString& port);
RuntimeString ADDPLAYER(const RuntimeString& name);
// Text of more than kNetMessagePayloadMaximum bytes is refused (0.0).
double SENDTEXT(const RuntimeString& senderId, const RuntimeString& targetId,
                const RuntimeString& text);
RuntimeString RECEIVETEXT(const RuntimeString& playerId);
RuntimeString LASTSENDERID();
double COUNTPLAYERS();
RuntimeString PLAYERIDBYINDEX(double n);
RuntimeString NAMEOFPLAYER(const RuntimeString& playerId);
double REMOVEPLAYER(const RuntimeString& playerId);
RuntimeString LISTLOCALADDRESSES();

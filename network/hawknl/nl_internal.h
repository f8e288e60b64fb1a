// What the parts of the library share: the per-thread error and the
// conversions between NLaddress and the system's socket address.
#pragma once

#include <netinet/in.h>

#include <vector>

#include "network/hawknl/nl.h"

// Stores error for this thread's nlGetError; returns NL_FALSE.
NLboolean SetNlError(NLenum error);
// Whether nlInit ran and no nlShutdown since.
bool NlInitialised();

void AddressFromSystem(const sockaddr_in& system, NLaddress* address);
sockaddr_in AddressToSystem(const NLaddress& address);

// The machine's IPv4 addresses of interfaces that are up, in the system's
// order, port 0.
std::vector<sockaddr_in> LocalAddresses();

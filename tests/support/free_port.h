// A loopback port for a test or benchmark server, so that none is fixed.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port that nobody used a moment ago.
inline int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

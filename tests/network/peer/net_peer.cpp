// A machine of a net game in a process of its own, driven line by line on
// standard input; every command answers one line on standard output.
//   host PORT | join ADDRESS PORT | add NAME | send SENDER TARGET TEXT |
//   receive ID | await ID (waits for text, answers "TEXT from SENDER") |
//   count | idat N | name ID | remove ID | quit |
//   echo ID (sends every text to ID that begins with "ping" back to its
//   sender and counts the others, until the text "stop" comes; answers the
//   count)
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "network/net_game.h"
#include "network/net_game_commands.h"
#include "runtime/number_text.h"

namespace {
RuntimeString Text(const std::string& s) {
    return RuntimeString(s.c_str());
}

std::string Answer(const std::string& command, std::istringstream& in) {
    std::string a, b;
    if (command == "host") {
        in >> a;
        return NumberToText(HOSTNETGAME("", Text(a))).GetCString();
    }
    if (command == "join") {
        in >> a >> b;
        return NumberToText(JOINNETGAME("", Text(a), Text(b))).GetCString();
    }
    if (command == "add") {
        in >> a;
        return ADDPLAYER(Text(a)).GetCString();
    }
    if (command == "send") {
        in >> a >> b;
        std::string text;
        std::getline(in >> std::ws, text);
        return NumberToText(SENDTEXT(Text(a), Text(b), Text(text))).GetCString();
    }
    if (command == "receive") {
        in >> a;
        return RECEIVETEXT(Text(a)).GetCString();
    }
    if (command == "await") {
        in >> a;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            RuntimeString text = RECEIVETEXT(Text(a));
            if (text.GetLength() > 0)
                return std::string(text.GetCString()) + " from " + LASTSENDERID().GetCString();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return "(nothing)";
    }
    if (command == "echo") {
        in >> a;
        int others = 0;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
             std::chrono::steady_clock::now() < end;) {
            RuntimeString text = RECEIVETEXT(Text(a));
            if (text.GetLength() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            const std::string got = text.GetCString();
            if (got == "stop") return std::to_string(others);
            if (got.rfind("ping", 0) == 0)
                SENDTEXT(Text(a), LASTSENDERID(), text);
            else
                ++others;
        }
        return "(no stop)";
    }
    if (command == "count") return NumberToText(COUNTPLAYERS()).GetCString();
    if (command == "idat") {
        in >> a;
        return PLAYERIDBYINDEX(TextToNumber(Text(a))).GetCString();
    }
    if (command == "name") {
        in >> a;
        return NAMEOFPLAYER(Text(a)).GetCString();
    }
    if (command == "remove") {
        in >> a;
        return NumberToText(REMOVEPLAYER(Text(a))).GetCString();
    }
    return "unknown command " + command;
}
}  // namespace

int main() {
    netGame = new NetGame;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "quit") break;
        std::cout << Answer(command, in) << std::endl;
    }
    DestroyNetGame(netGame);
    netGame = nullptr;
    std::cout << "bye" << std::endl;
    return 0;
}

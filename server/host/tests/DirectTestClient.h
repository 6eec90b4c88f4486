#pragma once
// A direct-protocol client for tests that reads the server's answers the way
// the game client does: greeting, login dialogue, lines up to the prompt and
// packed downloads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/Sock.h"

namespace directtest {

// The client's reading of a packed block's data lines.
inline std::string DecodeSixBit(const std::string& text, size_t expected) {
    std::string out;
    for (size_t i = 0; i + 4 <= text.size(); i += 4) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(text[i + k] - 32) << (6 * k);
        for (int k = 0; k < 3 && out.size() < expected; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    return out;
}

// A client that reads the protocol the way the game client does.
class Client : public net::SockClient {
public:
    std::string Line() {
        char b[4096];
        const int n = ReadLine(b, 4095);
        return n > 0 ? std::string(b, n) : std::string();
    }
    std::string Bytes(int count) {
        std::string s;
        char c;
        while (static_cast<int>(s.size()) < count && Receive(&c, 1) == 1) s += c;
        return s;
    }
    // Up to "game:", with the game lines seen on the way.
    std::vector<std::string> Greeting() {
        std::vector<std::string> lines;
        lines.push_back(Line());
        lines.push_back(Line());
        for (;;) {
            std::string head = Bytes(5);
            if (head == "game:" || head.size() < 5) return lines;
            lines.push_back(head + Line());
        }
    }
    bool Login(const std::string& game, const std::string& race, const std::string& password) {
        Greeting();
        Send(game + "\r\n");
        Line();
        if (Bytes(7) != "player:") return false;
        Send(race + "\r\n");
        Line();
        if (Bytes(9) != "password:") return false;
        Send(password + "\r\n");
        Line();
        return Bytes(1) == ":";
    }
    // Lines up to the prompt.
    std::vector<std::string> UntilPrompt() {
        std::vector<std::string> lines;
        for (;;) {
            const std::string first = Bytes(1);
            if (first.empty() || first == ":") return lines;
            lines.push_back(first + Line());
        }
    }
    // A report or message download as the client reassembles it; nothing
    // when the server had none.
    std::optional<std::string> Download(const std::string& command, std::string* header) {
        Send(command + "\r\n");
        Line();
        const std::string first = Bytes(1);
        if (first == ":") return std::nullopt;
        *header = first + Line();
        Line();
        unsigned long long size = 0;
        const size_t at = header->find("Size:");
        std::sscanf(header->c_str() + at, "Size:%llu", &size);
        std::string file;
        while (file.size() < size) {
            unsigned long plain = 0, packed = 0;
            if (std::sscanf(Line().c_str(), "%lu,%lu", &plain, &packed) != 2) return std::nullopt;
            std::string text;
            while (text.size() < (packed + 2) / 3 * 4) {
                std::string l = Line();
                while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
                EXPECT_EQ(l.size() % 4, 0u);
                text += l;
            }
            const std::string zipped = DecodeSixBit(text, packed);
            std::string out(plain, '\0');
            uLongf length = plain;
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                 reinterpret_cast<const Bytef*>(zipped.data()), zipped.size()),
                      Z_OK);
            file += out.substr(0, length);
        }
        EXPECT_EQ(Bytes(1), ":");
        return file;
    }
};

}  // namespace directtest

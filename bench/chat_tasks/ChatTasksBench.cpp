// A chat task of 200 KB of text both ways: packing, enciphering and cutting
// it into chunks, then deciphering, joining and inflating them.
#include <benchmark/benchmark.h>

#include <map>

#include "platform/chat/ChatPacket.h"

using namespace CHAT::TRANSPORT;

namespace {

// Makes the same n bytes on every run, since the seed is fixed. Words are picked by the upper bits
// of x, because the low bits of such a generator repeat after short periods.
Bytes Text(size_t n) {
    Bytes b;
    const char* words[] = {"fleet ", "planet ", "alliance ", "turn ", "orders ", "drive ", "shield "};
    uint32_t x = 12345;
    while (b.size() < n) {
        x = x * 1103515245 + 12345;
        for (const char* c = words[(x >> 16) % 7]; *c; ++c) b.push_back(uint8_t(*c));
    }
    // The last word may run past n; this cuts it to the exact size.
    b.resize(n);
    return b;
}

void SendTask(benchmark::State& state) {
    const Bytes payload = Text(200 * 1024);
    const Key key{};
    for (auto _ : state) benchmark::DoNotOptimize(BuildTaskChunks(CMD_CHAT_TEXT, 1, 0, 1, payload, key).size());
}
BENCHMARK(SendTask)->Unit(benchmark::kMillisecond);

void ReceiveTask(benchmark::State& state) {
    const Bytes payload = Text(200 * 1024);
    const Key key{};
    // Built once outside the loop, so only the receiving side is timed, and with the key that
    // ReadTaskChunk is given below.
    const auto chunks = BuildTaskChunks(CMD_GAME_MESSAGES, 1, 0, 1, payload, key);
    for (auto _ : state) {
        std::map<long, S_TransferTaskElement> held;
        for (const Packet& p : chunks) {
            S_TransferTaskElement e;
            ReadTaskChunk(p->data(), p->size(), key, e);
            // Keyed by chunk index, so the map is in chunk order whatever the order of arrival;
            // emplace keeps the first of two equal indexes.
            held.emplace(long(e.chunkIndex), e);
        }
        Bytes out;
        uint16_t command = 0;
        ReassembleTask(held, out, command);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(ReceiveTask)->Unit(benchmark::kMillisecond);

}  // namespace

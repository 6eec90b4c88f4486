/*
 * Sends a file as zlib-packed text. SendPackedBytes slices the bytes, PackBlock compresses a slice
 * and frames it with its two lengths, and EncodeSixBit turns the stream into printable characters.
 * No bytes give no block and count as success.
 */
#include "server/host/PackedBlocks.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

#include "platform/net/Sock.h"

namespace KORBAST_HOST {

std::string EncodeSixBit(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The first byte takes the low bits: a lone 0x01 gives v = 1, so the groups 1, 0, 0, 0
        // become "!" and three spaces.
        uint32_t v = static_cast<unsigned char>(bytes[i]);
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 16;
        for (int k = 0; k < 4; ++k) out += static_cast<char>(32 + ((v >> (6 * k)) & 63));
    }
    return out;
}

std::string PackBlock(std::string_view plain) {
    uLongf packedLength = compressBound(static_cast<uLong>(plain.size()));
    std::string packed(packedLength, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength, reinterpret_cast<const Bytef*>(plain.data()),
                  static_cast<uLong>(plain.size()), Z_BEST_SPEED) != Z_OK)
        return {};
    // compressBound gave only an upper limit; the length line needs the real size.
    packed.resize(packedLength);
    const std::string text = EncodeSixBit(packed);
    std::string out = std::to_string(plain.size()) + "," + std::to_string(packed.size()) + "\r\n";
    out.reserve(out.size() + text.size() + text.size() / kDataLine * 2 + 2);
    for (size_t i = 0; i < text.size(); i += kDataLine) {
        out.append(text, i, kDataLine);
        out += "\r\n";
    }
    return out;
}

bool SendPackedBytes(net::Sock& sock, std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); at += kPlainBlock) {
        const std::string block = PackBlock(bytes.substr(at, kPlainBlock));
        // An empty block means that compression failed, since a good one has its length line.
        if (block.empty() || sock.Send(block) != static_cast<int>(block.size())) return false;
    }
    return true;
}

}  // namespace KORBAST_HOST

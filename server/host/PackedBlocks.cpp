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

bool SendPackedFile(net::Sock& sock, const std::string& path, uint64_t size) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    std::string plain(kPlainBlock, '\0');
    uint64_t sent = 0;
    while (sent < size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPlainBlock, size - sent));
        const size_t n = std::fread(plain.data(), 1, want, file.get());
        if (n != want) return false;
        const std::string block = PackBlock(std::string_view(plain.data(), n));
        if (block.empty() || sock.Send(block) != static_cast<int>(block.size())) return false;
        sent += n;
    }
    return true;
}

}  // namespace KORBAST_HOST

#pragma once
// The direct protocol's packed blocks: a file is sent as blocks, each a line
// "<plain length>,<packed length>" followed by the zlib stream of the block in
// lines of a 6-bit text code (characters 32 to 95, four for three bytes,
// lowest bits first).
#include <cstdint>
#include <string>
#include <string_view>

namespace net {
class Sock;
}

namespace KORBAST_HOST {

// Bytes of a file taken into one block.
inline constexpr size_t kPlainBlock = 32768;
// Characters of a data line (a multiple of four).
inline constexpr size_t kDataLine = 76;

// The 6-bit text of bytes; a last group of one or two bytes is padded with zero bits.
std::string EncodeSixBit(std::string_view bytes);
// One block as it goes on the wire (the length line, the data lines, CR LF after each).
std::string PackBlock(std::string_view plain);
// Sends bytes as blocks. False when a send fails.
bool SendPackedBytes(net::Sock& sock, std::string_view bytes);

}  // namespace KORBAST_HOST

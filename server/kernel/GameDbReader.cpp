/*
 * Serves values from a whole buffer or from a window that a source refills. Inline reads take
 * bytes at m_pos and come here only when the window holds too few. Positions count from the
 * stream's start, so the bounds checks work alike in both modes.
 */
#include "server/kernel/GameDbReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace VORLAX_KERNEL {

GameDbReader::GameDbReader(Source source, size_t size, size_t window)
    : m_data(nullptr), m_end(0), m_size(size), m_source(std::move(source)) {
    // Room for the largest single number at least.
    m_window.resize(std::max<size_t>(window, 16));
    // m_end is still 0, so the first read fetches the first bytes.
    m_data = m_window.data();
}

void GameDbReader::Refill(size_t need) {
    if (!m_source || need > Remaining()) throw GameDbError("EOF");
    uint8_t* const window = m_window.data();
    const size_t unread = m_end - m_pos;
    // With 2 unread bytes at 14 in a 16-byte window, they move to the front and up to 14 new ones
    // follow.
    if (unread) std::memmove(window, window + m_pos, unread);
    m_windowAt += m_pos;
    m_pos = 0;
    m_end = unread;
    const size_t wanted = std::min(m_window.size(), m_size - m_windowAt);
    // The source may return less than asked.
    while (m_end < wanted) {
        const size_t got = m_source(window + m_end, wanted - m_end);
        if (got == 0) break;
        m_end += got;
    }
    // The stream ended before its stated size: it was cut short.
    if (m_end < need) throw GameDbError("EOF");
}

void GameDbReader::ReadAcrossWindows(uint8_t* out, size_t n) {
    while (n) {
        if (m_pos == m_end) Refill(1);
        const size_t take = std::min(n, m_end - m_pos);
        std::memcpy(out, m_data + m_pos, take);
        out += take;
        m_pos += take;
        n -= take;
    }
}

size_t GameDbReader::ReadCount(size_t minElementBytes) {
    int32_t n = ReadInt32();
    // Dividing avoids the overflow a product could have.
    if (n < 0 || (minElementBytes && static_cast<size_t>(n) > Remaining() / minElementBytes))
        throw GameDbError("Bad count");
    return static_cast<size_t>(n);
}

std::string GameDbReader::ReadString() {
    size_t n = ReadCount(1);
    std::string s(n, '\0');
    ReadBytes(s.data(), n);
    return s;
}

std::set<int32_t> GameDbReader::ReadIntSet() {
    size_t n = ReadCount(4);
    std::set<int32_t> values;
    for (size_t i = 0; i < n; ++i) values.insert(ReadInt32());
    return values;
}

std::vector<int32_t> GameDbReader::ReadIntList() {
    size_t n = ReadCount(4);
    std::vector<int32_t> values(n);
    for (auto& v : values) v = ReadInt32();
    return values;
}

}  // namespace VORLAX_KERNEL

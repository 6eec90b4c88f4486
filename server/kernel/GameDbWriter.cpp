/*
 * Gathers the stream in m_bytes and, with a sink, empties it in chunks. Put tests the threshold
 * before it appends, so one write can overshoot it.
 */
#include "server/kernel/GameDbWriter.h"

#include <algorithm>

namespace VORLAX_KERNEL {

void GameDbWriter::Put(const void* data, size_t n) {
    if (m_bytes.size() >= m_flushAt) FlushFull();
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + n);  // the host is little-endian, as the format is
}

void GameDbWriter::SetSink(Sink sink, size_t chunk) {
    m_sink = std::move(sink);
    // At least 1: with 0 an empty buffer would count as full and PutValue would call itself
    // without end.
    m_flushAt = m_sink ? std::max<size_t>(chunk, 1) : SIZE_MAX;
    if (m_sink) m_bytes.reserve(m_flushAt + 64);
}

bool GameDbWriter::Flush() {
    if (!m_sink || m_bytes.empty()) return !m_failed;
    if (!m_failed && !m_sink(m_bytes.data(), m_bytes.size())) m_failed = true;
    // After a failure the bytes are still counted and dropped, so the buffer does not pile up.
    m_flushed += m_bytes.size();
    m_bytes.clear();
    return !m_failed;
}

void GameDbWriter::FlushFull() {
    if (!m_sink) {
        m_flushAt = SIZE_MAX;
        return;
    }
    Flush();
}

void GameDbWriter::WriteString(std::string_view s) {
    WriteCount(s.size());
    Put(s.data(), s.size());
}

// Ascending order, so equal sets give equal bytes.
void GameDbWriter::WriteIntSet(const std::set<int32_t>& values) {
    WriteCount(values.size());
    for (int32_t v : values) WriteInt32(v);
}

void GameDbWriter::WriteIntList(const std::vector<int32_t>& values) {
    WriteCount(values.size());
    for (int32_t v : values) WriteInt32(v);
}

}  // namespace VORLAX_KERNEL

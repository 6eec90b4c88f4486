#include "server/kernel/GameDbWriter.h"

namespace VORLAX_KERNEL {

void GameDbWriter::Put(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + n);  // the host is little-endian, as the format is
}

void GameDbWriter::WriteString(std::string_view s) {
    WriteCount(s.size());
    Put(s.data(), s.size());
}

void GameDbWriter::WriteIntSet(const std::set<int32_t>& values) {
    WriteCount(values.size());
    for (int32_t v : values) WriteInt32(v);
}

void GameDbWriter::WriteIntList(const std::vector<int32_t>& values) {
    WriteCount(values.size());
    for (int32_t v : values) WriteInt32(v);
}

}  // namespace VORLAX_KERNEL

#include "server/kernel/GameDbReader.h"

#include <cstring>

namespace VORLAX_KERNEL {

size_t GameDbReader::ReadCount(size_t minElementBytes) {
    int32_t n = ReadInt32();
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

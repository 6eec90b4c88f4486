// The binary archive reader over any bytes: the first byte picks each next
// read, so that every kind of field meets every kind of damage.
#include "platform/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CMemStream stream(std::vector<uint8_t>(data + 1, data + size));
    CArchive ar(stream, CArchive::load);
    uint8_t plan = data[0];
    try {
        for (int i = 0; i < 64; ++i) {
            switch ((plan >> (i % 4 * 2)) & 3) {
                case 0:
                    ar.ReadString(4096);
                    break;
                case 1:
                    ar.ReadCount();
                    break;
                case 2:
                    ar.ReadNarrowString(4096);
                    break;
                default:
                    ar.ReadStringList(256);
                    break;
            }
            plan = uint8_t(plan * 5 + 1);
        }
    } catch (const CArchiveException&) {
    }
    return 0;
}

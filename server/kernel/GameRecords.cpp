/*
 * Stores and restores the records field by field. The stream carries no field names or tags, so
 * each Read must take the same fields, in the same order and widths, as its Write puts out; a
 * change to one side alone shifts everything read after it.
 */
#include "server/kernel/GameRecords.h"

#include "server/kernel/GameDbReader.h"
#include "server/kernel/GameDbWriter.h"

namespace VORLAX_KERNEL {

void STreaty::Write(GameDbWriter& out) const {
    out.WriteIntList(members);
    out.WriteCount(signatures.size());
    for (const auto& s : signatures) {
        out.WriteInt64(s.value);
        out.WriteInt32(s.a);
        out.WriteInt32(s.b);
        out.WriteInt32(s.c);
    }
    out.WriteInt32(value1);
    out.WriteInt32(value2);
}

void STreaty::Read(GameDbReader& in) {
    members = in.ReadIntList();
    // One stored signature takes 20 bytes: 8 for value and 4 each for a, b and c.
    signatures.resize(in.ReadCount(20));
    for (auto& s : signatures) {
        s.value = in.ReadInt64();
        s.a = in.ReadInt32();
        s.b = in.ReadInt32();
        s.c = in.ReadInt32();
    }
    value1 = in.ReadInt32();
    value2 = in.ReadInt32();
}

void STempPassword::Write(GameDbWriter& out, const std::string& key) const {
    out.WriteString(key);
    out.WriteString(raceName);
    out.WriteString(text);
    out.WriteInt32(firstTurn);
    out.WriteInt32(lastTurn);
}

// The key is no member of the record, so it goes back to the caller.
std::string STempPassword::Read(GameDbReader& in) {
    std::string key = in.ReadString();
    raceName = in.ReadString();
    text = in.ReadString();
    firstTurn = in.ReadInt32();
    lastTurn = in.ReadInt32();
    return key;
}

void STurnLocation::Write(GameDbWriter& out) const {
    out.WriteInt32(key.planet);
    out.WriteInt32(key.race);
    out.WriteInt32(key.group);
    out.WriteDouble(Weight);
    out.WriteDouble(Distance);
    // No count goes first, as the array's length is fixed: the part before Observers is 12 + 16 +
    // 64 + 1 = 93 bytes.
    for (double v : extra) out.WriteDouble(v);
    out.WriteByte(flag);
    out.WriteIntSet(Observers);
}

void STurnLocation::Read(GameDbReader& in) {
    key.planet = in.ReadInt32();
    key.race = in.ReadInt32();
    key.group = in.ReadInt32();
    Weight = in.ReadDouble();
    Distance = in.ReadDouble();
    for (double& v : extra) v = in.ReadDouble();
    flag = in.ReadByte();
    Observers = in.ReadIntSet();
}

}  // namespace VORLAX_KERNEL

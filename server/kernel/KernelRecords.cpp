/*
 * Saves and loads teams and player entries field by field, and builds an entry from a text file.
 * Each Read must take the fields in exactly the order its Write puts them.
 */
#include "server/kernel/KernelRecords.h"

#include "server/kernel/GameDbReader.h"
#include "server/kernel/GameDbWriter.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/SecureFile.h"

namespace VORLAX_KERNEL {

void STeam::Write(GameDbWriter& out) const {
    out.WriteString(name);
    out.WriteIntList(members);
}

void STeam::Read(GameDbReader& in) {
    name = in.ReadString();
    members = in.ReadIntList();
}

// Each read consumes the next line, so the order of these statements is the file's format; the
// number comes from the caller.
SPlayerEntry::SPlayerEntry(int32_t number, CSecureFile& file) : number(number) {
    name = file.ReadFirstWord();
    password = file.ReadFirstWord();
    address = file.ReadLine();
    codepage = file.ReadFirstWord();
    archiver = file.ReadFirstWord();
    MakeSafeName(name);
    MakeSafeName(password);
}

void SPlayerEntry::Write(GameDbWriter& out) const {
    out.WriteInt32(number);
    out.WriteString(name);
    out.WriteString(password);
    out.WriteString(address);
    out.WriteString(codepage);
    out.WriteString(archiver);
}

void SPlayerEntry::Read(GameDbReader& in) {
    number = in.ReadInt32();
    name = in.ReadString();
    password = in.ReadString();
    address = in.ReadString();
    codepage = in.ReadString();
    archiver = in.ReadString();
}

}  // namespace VORLAX_KERNEL

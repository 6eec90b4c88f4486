/*
 * Stores a science as its tech data followed by its name, and reads them back in that order.
 */
#include "server/kernel/Science.h"

#include "server/kernel/GameDbReader.h"
#include "server/kernel/GameDbWriter.h"
#include "server/kernel/KernelTables.h"

namespace VORLAX_KERNEL {

// A name shorter than the prefix compares unequal and gives false.
bool Science::IsMovement() const { return name.compare(0, MovePrefix.size(), MovePrefix) == 0; }

void Science::Write(GameDbWriter& out) const {
    WriteTech(out);
    out.WriteString(name);
}

void Science::Read(GameDbReader& in) {
    ReadTech(in);
    name = in.ReadString();
}

}  // namespace VORLAX_KERNEL

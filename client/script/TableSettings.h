#pragma once
// CTableSettings: the application's settings of the report tables that the
// table fills, the documents' hosts and the tables' dialogs read: the colour
// names that colour rules may answer. One object, owned by the
// application's settings and handed by reference (or as a pointer that may
// be null where no application runs) to those that read it; it outlives
// every reader. Each store has its own lock, held only while an entry is
// looked up, copied or replaced. Any thread.
#include <QString>
#include <vector>

#include "client/foundation/FontsAndColors.h"
#include "client/foundation/ObjectLock.h"

class CTableSettings {
public:
    // The colour-name dictionary, names in lower case.
    CLockedMap<QString, COLORREF> colorNames;

    // A colour name's colour, any case, blanks around it ignored; false when the name is unknown.
    bool FindColorName(const QString& name, COLORREF& color) const;
    // The colour names, in their order.
    std::vector<QString> ColorNames() const;
};

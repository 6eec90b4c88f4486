#pragma once
// CTableSettings: the application's settings of the report tables that the
// table fills, the documents' hosts and the tables' dialogs read: the colour
// names that colour rules may answer and the custom expression columns of
// each table. One object, owned by the application's settings and handed by
// reference (or as a pointer that may be null where no application runs) to
// those that read it; it outlives every reader. Each store has its own
// lock, held only while an entry is looked up, copied or replaced. Any
// thread.
#include <QString>
#include <vector>

#include "client/foundation/FontsAndColors.h"
#include "client/foundation/NamedExpressions.h"
#include "client/foundation/ObjectLock.h"

class CTableSettings {
public:
    // The colour-name dictionary, names in lower case.
    CLockedMap<QString, COLORREF> colorNames;
    // The custom expression columns per table id (an entry's position is its
    // column's custom-column index); kept in the profile's "Trailers" section.
    CLockedMap<int32_t, std::vector<S_NAMEDEXPRESSION>> customColumns;

    // A colour name's colour, any case, blanks around it ignored; false when the name is unknown.
    bool FindColorName(const QString& name, COLORREF& color) const;
    // The colour names, in their order.
    std::vector<QString> ColorNames() const;
    // A copy of the table's custom columns (none: empty).
    std::vector<S_NAMEDEXPRESSION> CustomColumns(int32_t tableId) const;
    // The table's custom columns become the list.
    void SetCustomColumns(int32_t tableId, std::vector<S_NAMEDEXPRESSION> list);
};

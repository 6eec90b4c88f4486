#pragma once
// The job a table view hands to its filling thread: which table, the view's
// filling callback and mode, and the rows the user marked. The job is shared
// in an AUTO::CSmartPtr between the view and the rasterizer; the rasterizer's
// thread fills it, the view reads the published output.
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <set>

#include "client/foundation/SmartPtr.h"
#include "client/script/GameKey.h"
#include "client/script/TableItem.h"

// A view's current display mode; the views derive their own.
class IBaseViewMode {
public:
    virtual ~IBaseViewMode() = default;
};

struct S_DEFAULTMODE : public IBaseViewMode {};

namespace TABLE_RASTERIZATOR {

// What a job publishes: the rows and a text.
struct S_RASTEROUTPUT {
    std::list<AUTO::CSmartPtr<CTableItem>> rows;
    QString text;
};

struct S_RASTERSELECTION {
    S_GAMEKEY key;
    int32_t first = -1;
    int32_t second = 0;
    std::set<S_STORAGELINK> marked;
};

class CTableRasterizatorsContext {
public:
    using FillCallback = std::function<void(CTableRasterizatorsContext& job)>;

    CTableRasterizatorsContext(uintptr_t owner, int32_t tableId, FillCallback fill, AUTO::CSmartPtr<IBaseViewMode> mode)
        : m_owner(owner), m_tableId(tableId), m_fill(std::move(fill)), m_mode(std::move(mode)) {}
    virtual ~CTableRasterizatorsContext() = default;

    // Stores the key; a key that differs from the remembered one (numbers, or
    // race names ignoring case) forgets the marked rows.
    void SetKey(const S_GAMEKEY& key) {
        if (key != m_selection.key) m_selection.marked.clear();
        m_selection.key = key;
    }

    uintptr_t m_owner;
    int32_t m_tableId;
    AUTO::CSmartPtr<S_RASTEROUTPUT> m_output;
    FillCallback m_fill;
    AUTO::CSmartPtr<IBaseViewMode> m_mode;
    S_RASTERSELECTION m_selection;
};

}  // namespace TABLE_RASTERIZATOR

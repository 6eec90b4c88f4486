/*
 * Builds and caches per-column copies of table rows, with row presence and sums kept beside them.
 * Columns finds which copies are absent or stale, has Walk fill them in one pass, then stores them
 * and answers through Current. A copy counts as current while the rows' address and count both
 * match those it was made from. One mutex guards the cache, and results are shared pointers, so a
 * caller's copy outlives its replacement or Drop.
 */
#include "client/tables/CompactColumns.h"

#include <algorithm>
#include <cstring>

void CCompactColumns::Walk(const Rows& rows, const std::vector<int32_t>& missing,
                           const std::vector<std::shared_ptr<S_COLUMN>>& made, uint8_t* present) {
    const AUTO::CSmartPtr<CTableItem>* const at = rows.data();
    const size_t end = rows.size();
    for (size_t i = 0; i < end; ++i) {
        FetchRowsAhead(at, i, end, missing.data(), missing.size());
        const CTableItem* row = at[i].Get();
        if (present) present[i] = row ? 1 : 0;
        for (size_t k = 0; k < missing.size(); ++k) {
            CDirectProgram::Value v{nullptr, 0.0f, 0};
            CDirectProgram::CompactCell& cell = made[k]->cells[i];
            if (!CDirectProgram::ReadCell(row, missing[k], v)) {
                cell = {0, CDirectProgram::kUnread};
            } else if (v.text) {
                // The cell keeps an offset and a length in char16_t units, not a pointer, so the
                // texts may move as they grow. Texts of 5 and 3 units give {0, 5} and {5, 3}.
                CCompactArray<char16_t>& texts = made[k]->texts;
                // Most texts a table filters on are short; more room is made as needed.
                if (texts.Capacity() == 0) texts.Room((end - i) * 8 + v.length);
                cell = {uint32_t(texts.Size()), v.length};
                texts.Append(v.text, v.length);
            } else {
                uint32_t bits;
                // The float's bits are kept unconverted in the offset's place; kNumber in the
                // length's place tells the reader which it is.
                std::memcpy(&bits, &v.number, sizeof bits);
                cell = {bits, CDirectProgram::kNumber};
            }
        }
    }
}

std::vector<std::shared_ptr<const CCompactColumns::S_COLUMN>> CCompactColumns::Columns(
    const Rows& rows, const std::vector<int32_t>& indexes) {
    // Held through the walk, so a second pass wanting the same columns waits and then finds them
    // made.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto current = [&](const std::shared_ptr<const S_COLUMN>& c) {
        return c && c->rows == rows.data() && c->count == rows.size();
    };
    std::vector<int32_t> missing;
    std::vector<std::shared_ptr<S_COLUMN>> made;
    // A repeated index is made once but answered each time: {3, 5, 3} walks two columns and
    // returns three pointers.
    for (const int32_t index : indexes)
        if (!current(m_columns[index]) && std::find(missing.begin(), missing.end(), index) == missing.end()) {
            missing.push_back(index);
            made.push_back(std::make_shared<S_COLUMN>());
            made.back()->rows = rows.data();
            made.back()->count = rows.size();
            made.back()->cells.Resize(rows.size());
        }
    const bool presence = !(m_presence && m_presence->rows == rows.data() && m_presence->count == rows.size());
    if (missing.empty() && !presence) return Current(indexes);
    std::shared_ptr<S_PRESENCE> present;
    if (presence) {
        present = std::make_shared<S_PRESENCE>();
        present->rows = rows.data();
        present->count = rows.size();
        present->present.Resize(rows.size());
    }
    // One walk over the rows for all the columns still to be made.
    Walk(rows, missing, made, present ? present->present.Data() : nullptr);
    // Stored only after the walk has filled them, and const from here on.
    for (size_t k = 0; k < missing.size(); ++k) m_columns[missing[k]] = made[k];
    if (present) m_presence = present;
    return Current(indexes);
}

std::vector<std::shared_ptr<const CCompactColumns::S_COLUMN>> CCompactColumns::Current(
    const std::vector<int32_t>& indexes) {
    std::vector<std::shared_ptr<const S_COLUMN>> result;
    for (const int32_t index : indexes) result.push_back(m_columns[index]);
    return result;
}

std::shared_ptr<const CCompactColumns::S_PRESENCE> CCompactColumns::Presence(const Rows& rows) {
    // No indexes are asked for, so this makes just the presence if it is stale. It must come
    // before the lock below, since the mutex is not recursive.
    Columns(rows, {});
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_presence;
}

void CCompactColumns::SetSums(const Rows& rows, std::vector<double> sums, std::vector<uint8_t> summed) {
    auto made = std::make_shared<const S_SUMS>(S_SUMS{std::move(sums), std::move(summed)});
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sums = std::move(made);
    m_sumsRows = rows.data();
    m_sumsCount = rows.size();
}

std::shared_ptr<const CCompactColumns::S_SUMS> CCompactColumns::Sums(const Rows& rows) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sums made over other rows are withheld, not recomputed; null leaves the caller to add them
    // up.
    if (!m_sums || m_sumsRows != rows.data() || m_sumsCount != rows.size()) return nullptr;
    return m_sums;
}

void CCompactColumns::Drop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_columns.clear();
    m_presence.reset();
    m_sums.reset();
}

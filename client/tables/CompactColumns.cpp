#include "client/tables/CompactColumns.h"

#include <algorithm>
#include <cstring>

std::vector<std::shared_ptr<const CCompactColumns::S_COLUMN>> CCompactColumns::Columns(
    const Rows& rows, const std::vector<int32_t>& indexes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto current = [&](const std::shared_ptr<const S_COLUMN>& c) {
        return c && c->rows == rows.data() && c->count == rows.size();
    };
    std::vector<int32_t> missing;
    std::vector<std::shared_ptr<S_COLUMN>> made;
    for (const int32_t index : indexes)
        if (!current(m_columns[index]) && std::find(missing.begin(), missing.end(), index) == missing.end()) {
            missing.push_back(index);
            made.push_back(std::make_shared<S_COLUMN>());
            made.back()->rows = rows.data();
            made.back()->count = rows.size();
            made.back()->cells.resize(rows.size());
        }
    const bool presence = !(m_presence && m_presence->rows == rows.data() && m_presence->count == rows.size());
    if (missing.empty() && !presence) return Current(indexes);
    std::shared_ptr<S_PRESENCE> present;
    if (presence) {
        present = std::make_shared<S_PRESENCE>();
        present->rows = rows.data();
        present->count = rows.size();
        present->present.resize(rows.size());
    }
    // One walk over the rows for all the columns still to be made. A row is
    // reached through its holder; the holders, rows and cells a few rows on
    // are fetched while this one is read.
    const size_t count = rows.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 16 < count) {
            const void* holder;
            std::memcpy(&holder, static_cast<const void*>(&rows[i + 16]), sizeof holder);
            __builtin_prefetch(holder);
        }
        if (i + 8 < count)
            if (const CTableItem* ahead = rows[i + 8].Get()) __builtin_prefetch(ahead);
        if (i + 4 < count)
            if (const CTableItem* ahead = rows[i + 4].Get())
                for (const int32_t index : missing)
                    if (size_t(index) < ahead->m_cells.size()) __builtin_prefetch(&ahead->m_cells[size_t(index)]);
        const CTableItem* row = rows[i].Get();
        if (present) present->present[i] = row ? 1 : 0;
        for (size_t k = 0; k < missing.size(); ++k) {
            S_COLUMN& column = *made[k];
            CDirectProgram::Value v{nullptr, 0.0f, 0};
            CDirectProgram::CompactCell& cell = column.cells[i];
            if (!CDirectProgram::ReadCell(row, missing[k], v)) {
                cell = {0, CDirectProgram::kUnread};
            } else if (v.text) {
                cell = {uint32_t(column.texts.size()), v.length};
                column.texts.append(v.text, v.length);
            } else {
                uint32_t bits;
                std::memcpy(&bits, &v.number, sizeof bits);
                cell = {bits, CDirectProgram::kNumber};
            }
        }
    }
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
    if (!m_sums || m_sumsRows != rows.data() || m_sumsCount != rows.size()) return nullptr;
    return m_sums;
}

void CCompactColumns::Drop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_columns.clear();
    m_presence.reset();
    m_sums.reset();
}

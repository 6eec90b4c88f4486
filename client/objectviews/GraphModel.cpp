/*
 * Holds a chart's data: pie segments cut to fit within 100 percent, or bar values kept as one row
 * per series and one column per group.
 */
#include "client/objectviews/GraphModel.h"

#include <algorithm>

void CGraphModel::SetKind(int kind) {
    m_kind = kind;
    m_segments.clear();
    m_groups.clear();
    m_series.clear();
    m_title.clear();
    m_caption.clear();
}

void CGraphModel::SetBackground(const QColor& top, const QColor& bottom) {
    m_top = top;
    m_bottom = bottom;
}

int CGraphModel::PieSum() const {
    int sum = 0;
    for (const S_SEGMENT& s : m_segments) sum += s.percent;
    return sum;
}

bool CGraphModel::AddPieSegment(const QColor& color, int percent, const QString& label) {
    if (m_kind != KIND_PIE || percent < 0) return false;
    // Cut to what is left: with 70 taken, 50 becomes 30, and a full pie leaves 0, which is
    // refused.
    percent = std::min({percent, 100, 100 - PieSum()});
    if (percent <= 0) return false;
    m_segments.push_back(S_SEGMENT{color, percent, label});
    return true;
}

void CGraphModel::AddBarGroup(const QString& label) {
    m_groups.push_back(label);
    // Existing series get a 0 for the new group, so SetBarValue's index stays in range.
    for (S_SERIES& s : m_series) s.values.resize(m_groups.size(), 0);
}

int CGraphModel::AddBarSeries(const QString& label, const QColor& color) {
    m_series.push_back(S_SERIES{label, color, std::vector<int>(m_groups.size(), 0)});
    // The new series' number, counted from 1 as SetBarValue expects.
    return int(m_series.size());
}

bool CGraphModel::SetBarValue(int series, int group, int value) {
    if (series < 1 || size_t(series) > m_series.size() || group < 1 || size_t(group) > m_groups.size()) return false;
    m_series[size_t(series) - 1].values[size_t(group) - 1] = value;
    return true;
}

#pragma once
// The sizes of a plain splitter's panes kept in a window context, in the keys
// the program's own splitters use ("<prefix>rows_count", "<prefix>cols_count",
// "<prefix>row.N" / "<prefix>col.N" as "current,ideal,minimum"), so a frame
// built on either kind reads the same layout back. UI thread only.
#include <QList>
#include <QSplitter>
#include <QString>
#include <optional>

#include "client/widgets/WindowContext.h"

inline void SaveSplitterSizes(S_WINDOWCONTEXT& context, const QString& prefix, const QSplitter& splitter) {
    const QList<int> sizes = splitter.sizes();
    const bool vertical = splitter.orientation() == Qt::Vertical;
    context.values[prefix + QStringLiteral("rows_count")] = vertical ? int(sizes.size()) : 1;
    context.values[prefix + QStringLiteral("cols_count")] = vertical ? 1 : int(sizes.size());
    const QString key = prefix + (vertical ? QStringLiteral("row.%1") : QStringLiteral("col.%1"));
    for (int i = 0; i < sizes.size(); ++i) context.texts[key.arg(i)] = QStringLiteral("%1,%1,0").arg(sizes[i]);
}

// The kept sizes of a splitter of that orientation and number of panes; none when
// nothing was kept for it or the kept layout has another number of panes.
inline std::optional<QList<int>> KeptSplitterSizes(const S_WINDOWCONTEXT& context, const QString& prefix,
                                                   Qt::Orientation orientation, int count) {
    const bool vertical = orientation == Qt::Vertical;
    const auto rows = context.values.find(prefix + QStringLiteral("rows_count"));
    const auto columns = context.values.find(prefix + QStringLiteral("cols_count"));
    if (rows == context.values.end() || columns == context.values.end()) return std::nullopt;
    if ((vertical ? rows->second : columns->second) != count || (vertical ? columns->second : rows->second) != 1)
        return std::nullopt;
    const QString key = prefix + (vertical ? QStringLiteral("row.%1") : QStringLiteral("col.%1"));
    QList<int> sizes;
    for (int i = 0; i < count; ++i) {
        const auto text = context.texts.find(key.arg(i));
        bool ok = false;
        const int size = text == context.texts.end() ? 0 : text->second.section(u',', 0, 0).toInt(&ok);
        if (!ok || size < 0) return std::nullopt;
        sizes << size;
    }
    return sizes;
}

// False (the splitter untouched) when nothing was kept for it or the kept layout has another number of panes.
inline bool RestoreSplitterSizes(const S_WINDOWCONTEXT& context, const QString& prefix, QSplitter& splitter) {
    const std::optional<QList<int>> sizes =
        KeptSplitterSizes(context, prefix, splitter.orientation(), splitter.count());
    if (!sizes) return false;
    splitter.setSizes(*sizes);
    return true;
}

#pragma once
// CGraphModel: what a chart pane shows, without a window: the chart kind,
// the background gradient, the title and caption, and the pie segments or
// the bar groups and series. The pane (CGraphObject) draws it; the races
// graph fills it. Choosing the kind again discards the previous chart.
//
// The pie keeps its segments summing to at most 100: a negative percentage
// is ignored, one above 100 counts as 100, one that would pass 100 is cut to
// the rest, and one that becomes 0 is ignored. Plain value; one thread.
#include <QColor>
#include <QString>
#include <vector>

class CGraphModel {
public:
    enum EKind : int { KIND_NONE = -1, KIND_BARS = 0, KIND_PIE = 1, KIND_LINES = 2 };
    // A title line above a caption line.
    static constexpr int kTitleAndCaption = 11;

    struct S_SEGMENT {
        QColor color;
        int percent = 0;
        QString label;
    };
    struct S_SERIES {
        QString label;
        QColor color;
        std::vector<int> values;  // one per group
    };

    // Discards segments, groups, series, title and caption.
    void SetKind(int kind);
    int Kind() const { return m_kind; }

    // Vertical gradient from top to bottom.
    void SetBackground(const QColor& top, const QColor& bottom);
    QColor BackgroundTop() const { return m_top; }
    QColor BackgroundBottom() const { return m_bottom; }
    void SetTitleLayout(int layout) { m_layout = layout; }
    int TitleLayout() const { return m_layout; }
    void SetTitle(const QString& title) { m_title = title; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    const QString& Title() const { return m_title; }
    const QString& Caption() const { return m_caption; }

    // False when the segment was ignored (also outside a pie).
    bool AddPieSegment(const QColor& color, int percent, const QString& label);
    const std::vector<S_SEGMENT>& Segments() const { return m_segments; }
    int PieSum() const;

    // Bar charts: groups are numbered from 1, series from 1 (AddBarSeries answers the number).
    void AddBarGroup(const QString& label);
    int AddBarSeries(const QString& label, const QColor& color);
    // False for a series or group that does not exist.
    bool SetBarValue(int series, int group, int value);
    const std::vector<QString>& Groups() const { return m_groups; }
    const std::vector<S_SERIES>& Series() const { return m_series; }

private:
    int m_kind = KIND_NONE;
    int m_layout = 0;
    QColor m_top, m_bottom;
    QString m_title, m_caption;
    std::vector<S_SEGMENT> m_segments;
    std::vector<QString> m_groups;
    std::vector<S_SERIES> m_series;
};

#pragma once
// CLogOutput: the read-only pane of log lines (the notification window's logs,
// the personal server's log). Producers hand it text with WM_LOGAPPEND
// (lParam: a QString*, consumed before the send returns) or call Append on the
// user-interface thread; each line is coloured by its first character ("!"
// red, "*" blue, others the window text colour), the end is kept in view, and
// the parent is told the widest line with WM_SETLOGEXTENT. Only the user's
// clear command empties it.
#include <QTextEdit>

#include "client/widgets/BaseFrame.h"

class CLogOutput : public CBaseViewOf<QTextEdit> {
public:
    explicit CLogOutput(QWidget* parent = nullptr);

    void Append(QString text);
    void Clear();
    // Writes the selected text, in the ANSI code page, to the file; false on failure.
    bool SaveSelection(const QString& path);
    int MaxLineWidth() const { return maxLineWidth; }

    static QColor LineColor(const QString& line, const QColor& windowText);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int maxLineWidth = 0;
};

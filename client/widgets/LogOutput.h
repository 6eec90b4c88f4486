#pragma once
// CLogOutput: the read-only pane of log lines (the notification window's logs,
// the personal server's log). Producers call Append on the user-interface
// thread; each line is coloured by its first character ("!" red, "*" blue,
// others the window text colour), the end is kept in view, and extentChanged
// tells the pane's owner the widest line so far, for its horizontal scroll
// range. Only the user's clear command empties it.
#include <QTextEdit>

#include "client/foundation/DisplaySettings.h"
#include "client/widgets/BaseFrame.h"

class CLogOutput : public CBaseViewOf<QTextEdit> {
    Q_OBJECT
public:
    // display: the program's fonts, for the log viewer's (null: an unset font); they outlive the pane.
    explicit CLogOutput(QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    void Append(QString text);
    void Clear();
    // Writes the selected text, in the ANSI code page, to the file; false on failure.
    bool SaveSelection(const QString& path);
    int MaxLineWidth() const { return maxLineWidth; }

    static QColor LineColor(const QString& line, const QColor& windowText);

signals:
    // After every Append: the widest line's width in pixels, with a margin.
    void extentChanged(int width);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const CDisplaySettings* m_display;
    int maxLineWidth = 0;
};

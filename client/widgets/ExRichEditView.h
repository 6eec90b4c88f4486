#pragma once
// CExRichEditView: the base of the client's text panes (console editor,
// mail, notes and template editors, chat log): a text view with a header strip
// above the text that shows a status line, either one centred text or items
// laid out from the left. User-interface thread only.
#include <QTextEdit>

#include "client/foundation/DisplaySettings.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/StatusLine.h"

class CExRichEditView : public CBaseViewOf<QTextEdit> {
public:
    // display: the program's fonts the view shows (null: unset fonts); they outlive the view.
    explicit CExRichEditView(QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);
    // The strip's room around its line, on each side.
    static constexpr int kStripInset = 2;

    // One centred text.
    void SetHeaderText(const QString& text);
    // Items laid out from the left.
    void SetHeaderItems(const S_STATUSITEMDESCRIPTION* items, int count);

    QString subclassText;
    int headerHeight = 40;  // until the first header is set
    S_STATUSLINE headerLine;
    QRect headerRect;
    bool headerIsItems = false;

    const CDisplaySettings* Display() const { return m_display; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class CHeaderStrip;
    void MeasureHeader();
    void PlaceStrip();
    const CDisplaySettings* m_display;
    CHeaderStrip* m_strip;
    int m_measuredWidth = -1;  // the width the header was measured for
};

#pragma once
// CExToolBar: a toolbar with an optional small close button at its right end,
// outside the buttons' area. A click on it (pressed and released over it)
// asks whoever listens to close the toolbar (closeClicked). A double click
// never floats or docks the toolbar. User-interface thread only.
#include <QToolBar>
#include <QToolButton>

class CExToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CExToolBar(QWidget* parent = nullptr);

    void SetShowClose(bool show);
    bool ShowClose() const { return m_showClose; }
    QToolButton* CloseButton() const { return m_close; }
    int closeWidth = 11;
    int closeHeight = 11;

signals:
    void closeClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
    void PlaceClose();
    QToolButton* m_close;
    bool m_showClose = true;
};

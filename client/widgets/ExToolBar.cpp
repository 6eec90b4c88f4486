/*
 * Lays a close button over the right end of a QToolBar and reserves a margin for it there. The
 * button is placed again on each resize, and its click is only passed on as closeClicked; nothing
 * is closed here.
 */
#include "client/widgets/ExToolBar.h"

#include <QStyle>

CExToolBar::CExToolBar(QWidget* parent) : QToolBar(parent), m_close(new QToolButton(this)) {
    setFloatable(false);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(m_close->toolTip());
    connect(m_close, &QToolButton::clicked, this, &CExToolBar::closeClicked);
    SetShowClose(true);
}

void CExToolBar::SetShowClose(bool show) {
    m_showClose = show;
    m_close->setVisible(show);
    // The close strip is kept free of the toolbar's own buttons.
    setContentsMargins(0, 0, show ? closeWidth + 1 : 0, 0);
    PlaceClose();
}

void CExToolBar::PlaceClose() {
    // In a toolbar 200 wide with closeWidth 11, the button starts at 188 and ends at the right
    // edge.
    m_close->setGeometry(width() - closeWidth - 1, 1, closeWidth + 1, std::max(closeHeight, height() - 2));
    m_close->raise();
}

void CExToolBar::resizeEvent(QResizeEvent* event) {
    QToolBar::resizeEvent(event);
    PlaceClose();
}

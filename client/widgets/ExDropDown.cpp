#include "client/widgets/ExDropDown.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>

CExDropDown::CExDropDown(int buttonCount, int controlId, QWidget* parent) : QComboBox(parent), m_controlId(controlId) {
    setEditable(true);
    // The button glyphs: an edit mark and a clear mark.
    static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogResetButton};
    static const char* const kTips[] = {"Edit the expression", "Clear"};
    for (int i = 0; i < std::clamp(buttonCount, 0, 2); ++i) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(kIcons[i]));
        b->setToolTip(tr(kTips[i]));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::ArrowCursor);
        // QToolButton acts on release over the button only, as a push button should.
        connect(b, &QToolButton::clicked, this, [this, i] { Act(i); });
        m_buttons.push_back(b);
    }
    lineEdit()->installEventFilter(this);
    LayOut();
}

void CExDropDown::Act(int button) {
    if (button == 0) {
        QMetaObject::invokeMethod(
            this, [this] { emit editRequested(m_controlId); }, Qt::QueuedConnection);
    } else if (button == 1) {
        setCurrentIndex(-1);
        clearEditText();
    }
}

void CExDropDown::LayOut() {
    QLineEdit* edit = lineEdit();
    if (!edit) return;
    // The buttons sit at the right end of the edit part, which keeps its text clear of them.
    const int h = edit->height();
    const int w = std::max(16, h);
    edit->setTextMargins(0, 0, w * int(m_buttons.size()), 0);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]->parentWidget() != edit) m_buttons[i]->setParent(edit);
        m_buttons[i]->setGeometry(edit->width() - w * int(m_buttons.size() - i), 0, w, h);
        m_buttons[i]->show();
    }
}

void CExDropDown::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    LayOut();
}

bool CExDropDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::Resize) LayOut();
    return QComboBox::eventFilter(watched, event);
}

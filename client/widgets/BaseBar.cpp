#include "client/widgets/BaseBar.h"

#include <QResizeEvent>

class CBaseBar::CContainer : public QWidget {
public:
    explicit CContainer(CBaseBar* bar) : QWidget(bar), m_bar(bar) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_bar->LayoutChildren();
    }

private:
    CBaseBar* m_bar;
};

CBaseBar::CBaseBar(const QString& title, QWidget* parent)
    : QDockWidget(title, parent), m_container(new CContainer(this)) {
    setWidget(m_container);
}

void CBaseBar::LayoutChildren() {
    const QRect area = m_container->rect();
    for (QWidget* child : m_container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(area);
}

bool CBaseBar::event(QEvent* event) {
    auto* m = static_cast<CWindowMessage*>(event);
    switch (CWindowMessage::MessageOf(event)) {
        case WM_BARDOCUMENT: {
            auto* document = reinterpret_cast<IFrameDocument*>(m->lParam);
            m->result = 0;
            if (!document) return true;
            if (m->wParam) {
                if (documents.count(document)) return true;
                ++frameCount;
                if (QWidget* frame = CreateDocumentFrame(document, frameCount)) frame->show();
                documents[document] = frameCount;
                LayoutChildren();
            } else {
                documents.erase(document);  // the document closes its frame itself
            }
            return true;
        }
        case WM_BARRESET:
            documents.clear();
            m->result = 0;
            return true;
        default:
            return QDockWidget::event(event);
    }
}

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

void CBaseBar::AddDocument(IFrameDocument* document) {
    if (!document || documents.count(document)) return;
    ++frameCount;
    if (QWidget* frame = CreateDocumentFrame(document, frameCount)) frame->show();
    documents[document] = frameCount;
    LayoutChildren();
}

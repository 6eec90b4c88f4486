/*
 * Keeps the frames of the open documents stacked inside a dock widget's container, stretched to
 * its whole area. AddDocument asks the subclass for the frame, shows it and lays out; a resize of
 * the container lays out again. CDocumentFramesBar gets its frames from a factory, so SetFactory
 * has to come before the first AddDocument, and ShowDocument then picks the visible one.
 */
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
    // Direct children only, or the widgets inside the frames would be stretched too.
    for (QWidget* child : m_container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(area);
}

void CBaseBar::AddDocument(IFrameDocument* document) {
    if (!document || documents.count(document)) return;
    // The number is used up even when no frame is made and is not given back: add two documents,
    // close one, and the next gets 3.
    ++frameCount;
    if (QWidget* frame = CreateDocumentFrame(document, frameCount)) frame->show();
    documents[document] = frameCount;
    LayoutChildren();
}

QWidget* CDocumentFramesBar::CreateDocumentFrame(IFrameDocument* document, int) {
    QWidget* frame = m_factory ? m_factory(document, Container()) : nullptr;
    if (frame) m_frames[document] = frame;
    return frame;
}

QWidget* CDocumentFramesBar::FrameOf(IFrameDocument* document) const {
    auto it = m_frames.find(document);
    return it == m_frames.end() ? nullptr : it->second.data();
}

void CDocumentFramesBar::ShowDocument(IFrameDocument* document) {
    m_shown = document;
    for (const auto& [owner, frame] : m_frames)
        if (frame) frame->setVisible(owner == document);
    LayoutChildren();
}

void CDocumentFramesBar::CloseDocument(IFrameDocument* document) {
    RemoveDocument(document);
    auto it = m_frames.find(document);
    if (it == m_frames.end()) return;
    delete it->second.data();  // null when it went already
    m_frames.erase(it);
    if (m_shown == document) m_shown = nullptr;
}

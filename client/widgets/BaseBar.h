#pragma once
// CBaseBar: a docking bar of the main window that hosts one frame per open
// game, all lying on top of each other and filling the bar. Documents are
// added and removed as games open and close, and the main window resets the
// bar when it closes. A subclass makes the frame of a document. The bar owns
// the frames it made (Qt children); it does not own documents.
// User-interface thread only.
#include <QDockWidget>
#include <map>

#include "client/widgets/BaseFrame.h"

class CBaseBar : public QDockWidget {
public:
    explicit CBaseBar(const QString& title, QWidget* parent = nullptr);

    // Documents ever registered; never decreases.
    int frameCount = 0;
    // Registered documents and their registration numbers.
    std::map<IFrameDocument*, int> documents;

    // The container the hosted frames are children of.
    QWidget* Container() const { return m_container; }
    // Every hosted frame gets the bar's whole client area.
    void LayoutChildren();

    // Makes and shows the document's frame, once per document; a null document is ignored.
    void AddDocument(IFrameDocument* document);
    // Forgets the document; the document closes its frame itself.
    void RemoveDocument(IFrameDocument* document) { documents.erase(document); }
    // Forgets every document; the frames stay.
    void Reset() { documents.clear(); }

protected:
    // Makes the frame of the document inside Container(); number is the registration number.
    virtual QWidget* CreateDocumentFrame(IFrameDocument* document, int number) = 0;

private:
    class CContainer;
    QWidget* m_container;
};

// The main window's focus-mode record: values by (control id, setting name).
class CWindowLayout {
public:
    void SetValue(int controlId, const QString& name, int value) { m_values[{controlId, name}] = value; }
    // The value as a byte flag, 0 when absent.
    uint8_t GetFlag(int controlId, const QString& name) const {
        auto it = m_values.find({controlId, name});
        return it == m_values.end() ? 0 : uint8_t(it->second);
    }

private:
    std::map<std::pair<int, QString>, int> m_values;
};

// A window that takes part in the main window's focus mode: saving records
// into the layout what of the window is visible and hides its bars; restoring
// shows again what the layout recorded.
class ILayoutWindow {
public:
    virtual ~ILayoutWindow() = default;
    virtual void SaveLayout(CWindowLayout& layout) = 0;
    virtual void RestoreLayout(CWindowLayout& layout) = 0;
};

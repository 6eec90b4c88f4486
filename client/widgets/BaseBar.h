#pragma once
// CBaseBar: a docking bar of the main window that hosts one frame per open
// game, all lying on top of each other and filling the bar. The main window
// forwards WM_BARDOCUMENT (1 register / 0 unregister, lParam the document)
// and sends WM_BARRESET when it closes. A subclass makes the frame of a
// document. The bar owns the frames it made (Qt children); it does not own
// documents. User-interface thread only.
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

protected:
    // Makes the frame of the document inside Container(); number is the registration number.
    virtual QWidget* CreateDocumentFrame(IFrameDocument* document, int number) = 0;
    bool event(QEvent* event) override;

private:
    class CContainer;
    QWidget* m_container;
};

// The main window's compact-layout record: values by (control id, setting name).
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

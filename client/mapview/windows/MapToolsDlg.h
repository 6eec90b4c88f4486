#pragma once
// The map's tool panels: small panels that open over the map just above their
// button of the status strip, work directly on the map view, and close when
// dismissed or when the user clicks anywhere outside them (the click still
// reaches what it was aimed at). IMapToolsDlg is what the view asks of each;
// CMapToolPanel is their common base (Enter runs OnOK, Escape OnCancel).
// The user-interface thread only; the view owns an open panel.
#include <QFrame>

class CZELKView;

class IMapToolsDlg {
public:
    virtual ~IMapToolsDlg() = default;
    // Builds the panel's controls for the view; false when it cannot (the view then drops it).
    virtual bool Create(CZELKView* view) = 0;
};

namespace MapsMode {

class CMapToolPanel : public QFrame, public IMapToolsDlg {
    Q_OBJECT
public:
    explicit CMapToolPanel(QWidget* parent);
    virtual void OnOK() { emit closeRequested(); }
    virtual void OnCancel() { emit closeRequested(); }

signals:
    // The panel is done; the view closes it.
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    CZELKView* m_View = nullptr;
};

// The panel of a strip button: 0 switches, 1 search, 2 bookmarks, 3 display rules, 4 grid circles; null for another.
CMapToolPanel* MakeToolPanel(int index, QWidget* parent);

}  // namespace MapsMode

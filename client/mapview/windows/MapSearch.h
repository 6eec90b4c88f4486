#pragma once
// The planet search panel: Enter searches the typed name or number and shows
// the first hit; Enter again without an edit steps to the next hit.
#include "client/mapview/windows/MapToolsDlg.h"

class QLineEdit;

namespace MapsMode {

class CMapSearch : public CMapToolPanel {
    Q_OBJECT
public:
    explicit CMapSearch(QWidget* parent) : CMapToolPanel(parent) {}
    bool Create(CZELKView* view) override;
    void OnOK() override;
    QLineEdit* Edit() const { return m_Edit; }

private:
    QLineEdit* m_Edit = nullptr;
    bool m_NewSearch = true;
};

}  // namespace MapsMode

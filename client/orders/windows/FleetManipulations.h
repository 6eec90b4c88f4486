#pragma once
// CFleetManipulations: the dialog in which the player moves groups (or some of
// their ships) into fleets, new fleets or out of any fleet; a thin window over
// CFleetManipulationsCore. The fleet box names the fleet of the selected rows;
// the fleet column offers the fleets at the row's planet in place; the count
// column is edited in place. After Accepted the caller hands OrderText() to
// CDocumentOrders::AddOrders. User-interface thread only.
#include <QDialog>

#include "client/orders/FleetManipulationsCore.h"
#include "client/widgets/Resizible.h"

class QComboBox;
class QTableWidget;

class CFleetManipulations : public CResizableDialog {
public:
    CFleetManipulations(const std::list<DROP::S_DROPGROUP>& groups, const std::vector<DROP::S_DROPFLEET>& fleets,
                        uint32_t options, QWidget* parent = nullptr);
    const QString& OrderText() const { return m_Text; }
    QTableWidget* List() const { return m_List; }
    QComboBox* FleetBox() const { return m_Box; }
    CFleetManipulationsCore& Core() { return m_Core; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class CFleetDelegate;
    std::vector<int> SelectedRows() const;
    void Refill();
    void UpdateBox();
    CFleetManipulationsCore m_Core;
    QString m_Text;
    QTableWidget* m_List;
    QComboBox* m_Box;
    bool m_Filling = false;
    bool m_ColumnsKept = false;
};

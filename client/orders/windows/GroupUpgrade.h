#pragma once
// CGroupUpgrade: the dialog that upgrades the blocks of groups at their
// planet; a thin window over CGroupUpgradeCore. Target fields take effect when
// confirmed or left; their step buttons step by 1, 0.1 with Shift, 0.01 with
// Ctrl, and with Shift and Ctrl together raise the target as far as the
// production pays. After Accepted the caller hands OrderText() to
// CDocumentOrders::AddOrders. User-interface thread only.
#include <QDialog>
#include <array>

#include "client/orders/GroupUpgradeCore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CGroupUpgrade : public QDialog {
public:
    CGroupUpgrade(const std::list<DROP::S_DROPGROUP>& groups, uint32_t options, QWidget* parent = nullptr);
    const QString& OrderText() const { return m_Text; }
    CGroupUpgradeCore& Core() { return m_Core; }
    QLineEdit* TargetField(int block) const { return m_Targets[size_t(block)]; }
    QCheckBox* BlockSwitch(int block) const { return m_Switches[size_t(block)]; }
    QLineEdit* ShipsField() const { return m_Ships; }
    QPushButton* OkButton() const { return m_Ok; }
    void accept() override;

private:
    void Show();
    CGroupUpgradeCore m_Core;
    QString m_Text;
    std::array<QLineEdit*, 4> m_Targets{};
    std::array<QCheckBox*, 4> m_Switches{};
    QLineEdit* m_Ships;
    QLabel* m_Figures;
    QLabel* m_Cost;
    QLabel* m_Left;
    QPushButton* m_Ok;
};

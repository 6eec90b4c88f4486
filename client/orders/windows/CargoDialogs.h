#pragma once
// The load and unload dialogs: thin windows over CGroupLoadCore and
// CGroupUnloadCore. Fields take effect when they lose the focus (Enter in a
// field moves on instead of closing); the step buttons beside them step by 1,
// by 0.1 with Shift, by 0.01 with Ctrl. After Accepted the caller hands
// OrderText() to CDocumentOrders::AddOrders; the load dialog's Groups() are its
// copies with the cargo loaded (the star map gives them to the send dialog).
// User-interface thread only.
#include <QDialog>
#include <array>

#include "client/orders/CargoOrderCores.h"

class CStepButtons;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CGroupLoad : public QDialog {
public:
    CGroupLoad(const std::list<DROP::S_DROPGROUP>& groups, uint32_t options, QWidget* parent = nullptr);
    const QString& OrderText() const { return m_Core.OrderText(); }
    const std::vector<DROP::S_DROPGROUP>& Groups() const { return m_Core.Groups(); }
    CGroupLoadCore& Core() { return m_Core; }
    QLineEdit* AmountField() const { return m_Amount; }
    QLineEdit* SpeedField() const { return m_Speed; }
    QLineEdit* ShipsField() const { return m_Ships; }
    QRadioButton* KindButton(int kind) const { return m_Kinds[size_t(kind)]; }
    QPushButton* OkButton() const { return m_Ok; }
    QPushButton* SkipButton() const { return m_Skip; }
    void accept() override;
    void reject() override;

private:
    void Show();
    void Advance(bool ok);
    CGroupLoadCore m_Core;
    QLabel* m_Planet;
    std::array<QLabel*, 3> m_Stocks{};
    QLabel* m_EmptySpeed;
    QLineEdit* m_Speed;
    QLineEdit* m_Ships;
    QLineEdit* m_Amount;
    std::array<QRadioButton*, 3> m_Kinds{};
    QPushButton* m_FillButton;
    QPushButton* m_Ok;
    QPushButton* m_Skip;
};

class CGroupUnload : public QDialog {
public:
    CGroupUnload(const DROP::S_DROPGROUP& group, uint32_t options, QWidget* parent = nullptr);
    const QString& OrderText() const { return m_Text; }
    CGroupUnloadCore& Core() { return m_Core; }
    QLineEdit* AmountField() const { return m_Amount; }
    QLineEdit* KeptField() const { return m_Kept; }
    QPushButton* OkButton() const { return m_Ok; }
    void accept() override;

private:
    void Show();
    CGroupUnloadCore m_Core;
    QString m_Text;
    std::array<QLabel*, 3> m_Stocks{};
    QLineEdit* m_Speed;
    QLineEdit* m_Ships;
    QLineEdit* m_Amount;
    QLineEdit* m_Kept;
    QPushButton* m_Ok;
};

#pragma once
// The group dialogs that break or kill ships, give groups to other races and
// send groups to a planet: thin windows over the cores of GroupOrderCores.h.
// The caller reads the groups from the turn database, runs the dialog and,
// after Accepted, hands OrderText() with the shown turn's key to
// CDocumentOrders::AddOrders (an empty text is not handed on). The dialogs never
// touch the database. User-interface thread only.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "client/orders/GroupOrderCores.h"
#include "client/widgets/Resizible.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Two arrow buttons beside a number field: each click is a step of +1 or -1,
// reported with the keyboard modifiers held (callers step real numbers by 0.1
// with Shift and 0.01 with Ctrl).
class CStepButtons : public QWidget {
public:
    explicit CStepButtons(QWidget* parent = nullptr);
    std::function<void(int step, Qt::KeyboardModifiers modifiers)> onStep;
    QWidget* Up() const { return m_Up; }
    QWidget* Down() const { return m_Down; }

private:
    QWidget* m_Up;
    QWidget* m_Down;
};

// Column widths of a list dialog kept in the profile section "Dialog\<id>",
// one integer key per column; a missing key gives equal widths that fill the
// list. Every change of a width writes all of them back.
void KeepColumnWidths(QTableWidget* list, uint32_t dialogId, const QStringList& keys);

// The step of a real-number field for the keys held: 1, 0.1 with Shift, 0.01 with Ctrl (Ctrl wins).
double RealStep(int step, Qt::KeyboardModifiers modifiers);

class CGroupBreak : public QDialog {
public:
    CGroupBreak(const DROP::S_DROPGROUP& group, bool kill, QWidget* parent = nullptr);
    const QString& OrderText() const { return m_Text; }
    QLineEdit* ShipsField() const { return m_Ships; }
    CStepButtons* Steps() const { return m_Steps; }
    QPushButton* OkButton() const { return m_Ok; }
    void accept() override;

private:
    void Show();
    CGroupBreakCore m_Core;
    QString m_Text;
    QLineEdit* m_Ships;
    CStepButtons* m_Steps;
    QPushButton* m_Ok;
};

class CGroupGift : public QDialog {
public:
    CGroupGift(const std::list<DROP::S_DROPGROUP>& groups, const std::list<DROP::S_DROPRACE>& races,
               const std::u16string& ownRace, QWidget* parent = nullptr);
    const QString& OrderText() const { return m_Text; }
    QTableWidget* List() const { return m_List; }
    QComboBox* RecipientBox() const { return m_Recipient; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<int> SelectedRows() const;
    void Refill();
    void ChooseRecipient(const std::vector<int>& rows, const QString& race);
    CGroupGiftCore m_Core;
    QString m_Text;
    QTableWidget* m_List;
    QComboBox* m_Recipient;
    bool m_Filling = false;
    bool m_ColumnsKept = false;
};

class CGroupSend : public CResizableDialog {
public:
    CGroupSend(uint16_t turn, const std::vector<DROP::S_DROPGROUP>& groups, const DROP::S_DROPPLANET& destination,
               uint32_t options, float mapSize, QWidget* parent = nullptr);
    const QString& OrderText() const { return m_Text; }
    QTableWidget* List() const { return m_List; }
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Refill();
    CGroupSendCore m_Core;
    QString m_Text;
    QTableWidget* m_List;
    bool m_Filling = false;
    bool m_ColumnsKept = false;
};

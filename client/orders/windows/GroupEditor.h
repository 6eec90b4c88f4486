#pragma once
// CGroupEditor: the battle simulator's group editor window over
// CGroupEditorCore: the owner among the races of the turn, the blocks,
// technologies, guns, ships and cargo with step buttons (Ctrl: 0.01, Shift:
// 0.1, both: 0.001), the ship type's name and a comment. A field takes effect
// when it is left. OK is enabled while every group has a mass. The caller
// keeps the edited set on Accepted and drops it otherwise. UI thread only.
#include <QDialog>
#include <array>

#include "client/orders/GroupEditorCore.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CGroupEditor : public QDialog {
public:
    CGroupEditor(std::vector<S_GROUPINSIMULATOR>& set, const std::vector<std::u16string>& races,
                 const std::u16string& defaultOwner, CGroupEditorCore::OwnerLevels levels, const QString& title,
                 QWidget* parent = nullptr);
    CGroupEditorCore& Core() { return m_Core; }
    QLineEdit* Field(CGroupEditorCore::EField field) const { return m_Fields[size_t(field)]; }
    QComboBox* Owner() const { return m_Owner; }
    QPushButton* OkButton() const { return m_Ok; }
    // A step button pressed with the keyboard modifiers given.
    void StepField(CGroupEditorCore::EField field, int direction, Qt::KeyboardModifiers modifiers);

private:
    void Show();
    CGroupEditorCore m_Core;
    std::array<QLineEdit*, CGroupEditorCore::F_COUNT> m_Fields{};
    QComboBox* m_Owner;
    QPushButton* m_Ok;
};

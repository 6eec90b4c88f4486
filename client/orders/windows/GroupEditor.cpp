/*
 * Builds the group editor's form from one table of rows and keeps it in step with the core. A left
 * field, a step button or another owner changes the core first; Show() then rewrites the rows from
 * the core's texts, so the player sees what the core made of his input. The widgets hold nothing
 * of their own but an edit not yet left.
 */
#include "client/orders/windows/GroupEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringTable.h"

namespace {
using E = CGroupEditorCore;
// The fields in the window's order with the texts of their labels.
struct S_ROW {
    E::EField field;
    int text;
    // Adds a down and an up button beside the field.
    bool steps;
};
// A block and its technology share one label (F_DRIVE and F_DRIVE_TECH both show DriveTech), so
// only their order tells them apart. F_OWNER has no row, as the combo box stands for it.
constexpr S_ROW kRows[] = {
    {E::F_TYPE, COLUMNID::Name, false},
    {E::F_SHIPS, COLUMNID::Num, true},
    {E::F_DRIVE, COLUMNID::DriveTech, true},
    {E::F_DRIVE_TECH, COLUMNID::DriveTech, true},
    {E::F_ARMAMENT, COLUMNID::Armament, true},
    {E::F_WEAPONS, COLUMNID::WeaponsTech, true},
    {E::F_WEAPONS_TECH, COLUMNID::WeaponsTech, true},
    {E::F_SHIELDS, COLUMNID::ShieldsTech, true},
    {E::F_SHIELDS_TECH, COLUMNID::ShieldsTech, true},
    {E::F_CARGO, COLUMNID::CargoTech, true},
    {E::F_CARGO_TECH, COLUMNID::CargoTech, true},
    {E::F_CARRIED, COLUMNID::Load, true},
    {E::F_MASS, COLUMNID::Mass, false},
    {E::F_COMMENT, COLUMNID::Status, false},
};
}  // namespace

CGroupEditor::CGroupEditor(std::vector<S_GROUPINSIMULATOR>& set, const std::vector<std::u16string>& races,
                           const std::u16string& defaultOwner, CGroupEditorCore::OwnerLevels levels,
                           const QString& title, QWidget* parent)
    : QDialog(parent), m_Core(set, defaultOwner, std::move(levels)) {
    setWindowTitle(title);
    auto* form = new QFormLayout(this);
    m_Owner = new QComboBox(this);
    // Filled before the signal is connected: the first item added becomes current by itself and
    // would be applied as the owner, with Show() running on fields not yet made.
    for (const auto& r : races) m_Owner->addItem(QString::fromStdU16String(r));
    form->addRow(LoadResString(COLUMNID::Race), m_Owner);
    connect(m_Owner, &QComboBox::currentTextChanged, this, [this](const QString& race) {
        m_Core.Apply(E::F_OWNER, race);
        Show();
    });
    for (const S_ROW& row : kRows) {
        auto* edit = new QLineEdit(this);
        m_Fields[size_t(row.field)] = edit;
        edit->setReadOnly(row.field == E::F_MASS);
        const E::EField field = row.field;
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
            // The names only when they were changed; numbers whenever they are left.
            if ((field == E::F_TYPE || field == E::F_COMMENT) && !edit->isModified()) return;
            // A read-only field can still report editingFinished, on Enter for example.
            if (field == E::F_MASS) return;
            m_Core.Apply(field, edit->text());
            Show();
        });
        if (!row.steps) {
            form->addRow(LoadResString(row.text), edit);
            continue;
        }
        auto* line = new QHBoxLayout;
        line->addWidget(edit);
        for (const int direction : {-1, +1}) {
            auto* button = new QToolButton(this);
            button->setArrowType(direction < 0 ? Qt::DownArrow : Qt::UpArrow);
            // clicked() carries no modifiers, so they are read at the moment of the click.
            connect(button, &QToolButton::clicked, this,
                    [this, field, direction] { StepField(field, direction, QApplication::keyboardModifiers()); });
            line->addWidget(button);
        }
        form->addRow(LoadResString(row.text), line);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    const QString owner = m_Core.Text(E::F_OWNER);
    const int index = m_Owner->findText(owner);
    // Silenced so that showing the core's owner does not apply it again. An owner missing from the
    // races gives index -1: the box stays blank and the core keeps its owner.
    m_Owner->blockSignals(true);
    m_Owner->setCurrentIndex(index);
    m_Owner->blockSignals(false);
    Show();
    m_Fields[E::F_TYPE]->setFocus();
}

// Both keys go to the core as separate flags; RealStep would lose the case of both held, as Ctrl
// wins there.
void CGroupEditor::StepField(CGroupEditorCore::EField field, int direction, Qt::KeyboardModifiers modifiers) {
    m_Core.Step(field, direction, modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier);
    Show();
}

void CGroupEditor::Show() {
    for (const S_ROW& row : kRows) {
        QLineEdit* edit = m_Fields[size_t(row.field)];
        edit->setText(m_Core.Text(row.field));
        // The name and comment handlers skip unmodified text, so leaving an untouched field is no
        // edit.
        edit->setModified(false);
    }
    m_Ok->setEnabled(m_Core.CanAccept());
}

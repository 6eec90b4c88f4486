/*
 * Lays out the upgrade dialog as a grid and passes each input to the core. Handlers change the
 * core and then call Show(), which rereads switches, targets, ships, costs and figures together,
 * so an effect of one block on another appears at once. One index, 0 to 3, stands for a block in
 * the titles, the widgets and the core. The order text is taken only in accept(), so it stays
 * empty after Cancel.
 */
#include "client/orders/windows/GroupUpgrade.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/orders/windows/GroupDialogs.h"

namespace {
// The position is the block number given to the core: 0 drive, 1 weapons, 2 shields, 3 cargo.
// Another order here would put a title beside another block's values.
constexpr int kBlockTitles[4] = {STRID::UpgradeDrive, STRID::UpgradeWeapons, STRID::UpgradeShields,
                                 STRID::UpgradeCargo};
using GROUPFIGURES::Fixed2;
}  // namespace

CGroupUpgrade::CGroupUpgrade(const std::list<DROP::S_DROPGROUP>& groups, uint32_t options, QWidget* parent)
    : QDialog(parent), m_Core(groups, options) {
    setWindowTitle(m_Core.Title());
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadResString(COLUMNID::Planet), this), 0, 0);
    grid->addWidget(new QLabel(m_Core.PlanetName(), this), 0, 1);
    grid->addWidget(new QLabel(LoadResString(STRID::UpgradeBuilding), this), 1, 0);
    grid->addWidget(new QLabel(m_Core.ProductionText(), this), 1, 1);
    for (int i = 0; i < 4; ++i) {
        m_Switches[size_t(i)] = new QCheckBox(LoadResString(kBlockTitles[i]), this);
        // Blocks fill rows 2 to 5 (cargo, i = 3, lands in row 5), so the ships follow in row 6.
        grid->addWidget(m_Switches[size_t(i)], 2 + i, 0);
        grid->addWidget(new QLabel(Fixed2(m_Core.Current()[size_t(i)]), this), 2 + i, 1);
        m_Targets[size_t(i)] = new QLineEdit(this);
        grid->addWidget(m_Targets[size_t(i)], 2 + i, 2);
        auto* steps = new CStepButtons(this);
        grid->addWidget(steps, 2 + i, 3);
        // Asked once: Show() does not enable or disable these widgets later.
        const bool enabled = m_Core.BlockEnabled(i);
        for (QWidget* w : std::initializer_list<QWidget*>{m_Switches[size_t(i)], m_Targets[size_t(i)], steps})
            w->setEnabled(enabled);
        // clicked, not toggled: setChecked() in Show() emits toggled too, which would send a mere
        // refresh back into the core.
        connect(m_Switches[size_t(i)], &QCheckBox::clicked, this, [this, i](bool on) {
            m_Core.Switch(i, on);
            Show();
        });
        connect(m_Targets[size_t(i)], &QLineEdit::editingFinished, this, [this, i] {
            // The field holds the target as Fixed2 writes it, which need not be the exact number.
            // Skipping unchanged text keeps a field that was merely visited from feeding that
            // written form back.
            if (m_Targets[size_t(i)]->text() == Fixed2(m_Core.Targets()[size_t(i)])) return;
            // Empty or unreadable text reaches the core as 0.
            m_Core.LeaveTarget(i, m_Targets[size_t(i)]->text().trimmed().toFloat());
            Show();
        });
        steps->onStep = [this, i](int step, Qt::KeyboardModifiers keys) {
            // Tested before RealStep, which would take both keys as Ctrl alone. Either arrow
            // maximises here; otherwise up with Shift steps by +0.1 and down with Ctrl by -0.01.
            if ((keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier))
                m_Core.MaximiseTarget(i);
            else
                m_Core.StepTarget(i, RealStep(step, keys));
            Show();
        };
    }
    grid->addWidget(new QLabel(LoadResString(COLUMNID::Ships), this), 6, 0);
    m_Ships = new QLineEdit(this);
    grid->addWidget(m_Ships, 6, 2);
    auto* shipSteps = new CStepButtons(this);
    grid->addWidget(shipSteps, 6, 3);
    m_Ships->setEnabled(m_Core.ShipsEnabled());
    shipSteps->setEnabled(m_Core.ShipsEnabled());
    connect(m_Ships, &QLineEdit::editingFinished, this, [this] {
        // Text that is no whole number, such as "2.5", is read as 0.
        m_Core.LeaveShips(m_Ships->text().trimmed().toInt());
        Show();
    });
    // Ships are counted whole, so the modifiers are ignored and a click is always one ship.
    shipSteps->onStep = [this](int step, Qt::KeyboardModifiers) {
        m_Core.StepShips(step);
        Show();
    };
    grid->addWidget(new QLabel(LoadResString(STRID::UpgradeCost), this), 7, 0);
    m_Cost = new QLabel(this);
    grid->addWidget(m_Cost, 7, 2);
    grid->addWidget(new QLabel(LoadResString(STRID::UpgradeProductionLeft), this), 8, 0);
    m_Left = new QLabel(this);
    grid->addWidget(m_Left, 8, 2);
    m_Figures = new QLabel(this);
    grid->addWidget(m_Figures, 9, 0, 1, 4);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    grid->addWidget(buttons, 10, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Show();
}

// Setting texts and check marks from here fires neither editingFinished nor clicked, so a refresh
// cannot loop back into the handlers. It writes to m_Ok and the labels as well, so the constructor
// calls it after making them all.
void CGroupUpgrade::Show() {
    for (int i = 0; i < 4; ++i) {
        m_Switches[size_t(i)]->setChecked(m_Core.Switched(i));
        m_Targets[size_t(i)]->setText(Fixed2(m_Core.Targets()[size_t(i)]));
    }
    m_Ships->setText(QString::number(m_Core.Ships()));
    m_Cost->setText(Fixed2(m_Core.Cost()));
    m_Left->setText(Fixed2(m_Core.Left()));
    m_Figures->setText(CStringTable::Format(
        STRID::UpgradeFigures, {Fixed2(m_Core.EmptySpeed()), Fixed2(m_Core.LoadedSpeed()), Fixed2(m_Core.Attack()),
                                Fixed2(m_Core.Defence()), Fixed2(m_Core.Capacity())}));
    m_Ok->setEnabled(m_Core.OkEnabled());
}

void CGroupUpgrade::accept() {
    // Enter in a field confirms that field only.
    QWidget* focus = focusWidget();
    // Enter in a field also presses the dialog's default button, which leads here with the focus
    // still in that field. Its editingFinished has the value applied; moving the focus on keeps
    // the dialog open with the new cost shown.
    for (QLineEdit* f : m_Targets)
        if (focus == f) return void(focusNextChild());
    if (focus == m_Ships) return void(focusNextChild());
    // accept() can be called without the button, so a disabled OK alone would not stop it.
    if (!m_Core.OkEnabled()) return;
    m_Text = m_Core.OrderText();
    QDialog::accept();
}

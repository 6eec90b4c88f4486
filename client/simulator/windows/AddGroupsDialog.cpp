/*
 * Takes groups from a turn's database and adds them to a side of the battle simulator, as chosen
 * in a dialog. On OK the widgets are read into a choices record, CollectSimulatorGroups gathers
 * the groups under the database's lock, and AddGroupsToSimulator puts them into a side under the
 * sides' lock; the first lock is released before the second is taken. Neither function needs the
 * dialog. Given a profile, the dialog loads its choices from there at the start and saves them
 * when it ends, on Cancel too.
 */
#include "client/simulator/windows/AddGroupsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>

#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/simulator/SimulatorRules.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/tools/SimulatorGroups.h"
#include "platform/Profile.h"

namespace {

QString Section() { return QStringLiteral("Dialog\\%1").arg(CAddGroupsToSimulator::kDialogId); }
}  // namespace

// A key not yet in the profile gives the same default as the struct. Numbers are held to what the
// code can use: a stored Flight of -3 becomes 0 and a Production of 0 becomes 1.
void S_ADDGROUPSCHOICES::Load(const CProfile& profile) {
    const QString s = Section();
    newSide = profile.GetInt(s, QStringLiteral("NewSide"), 1) != 0;
    fromPlanet = profile.GetInt(s, QStringLiteral("FromPlanet"), 1) != 0;
    fromProduction = profile.GetInt(s, QStringLiteral("FromProduction"), 0) != 0;
    openSimulator = profile.GetInt(s, QStringLiteral("OpenSimulator"), 1) != 0;
    comments = profile.GetString(s, QStringLiteral("Comments"));
    flight = std::max(0, profile.GetInt(s, QStringLiteral("Flight"), 0));
    production = std::max(1, profile.GetInt(s, QStringLiteral("Production"), 1));
    side = profile.GetString(s, QStringLiteral("Side"));
}

void S_ADDGROUPSCHOICES::Save(CProfile& profile) const {
    const QString s = Section();
    profile.WriteInt(s, QStringLiteral("NewSide"), newSide);
    profile.WriteInt(s, QStringLiteral("FromPlanet"), fromPlanet);
    profile.WriteInt(s, QStringLiteral("FromProduction"), fromProduction);
    profile.WriteInt(s, QStringLiteral("OpenSimulator"), openSimulator);
    profile.WriteString(s, QStringLiteral("Comments"), comments);
    profile.WriteInt(s, QStringLiteral("Flight"), flight);
    profile.WriteInt(s, QStringLiteral("Production"), production);
    profile.WriteString(s, QStringLiteral("Side"), side);
}

// Answers an empty list when the turn has no database or no planet is given. The groups come in a
// fixed order: at the planet, then incoming, then produced.
std::list<DROP::S_DROPGROUP> CollectSimulatorGroups(CGameParts& document, const S_GAMEKEY& key,
                                                    const std::list<S_STORAGELINK>& planets,
                                                    const S_ADDGROUPSCHOICES& choices) {
    std::list<DROP::S_DROPGROUP> groups;
    AUTO::CSmartPtr<CGameDBRegistry> registry = document.GameData().Registry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db || planets.empty()) return groups;
    CObjectLock<CGameDB> lock(db.Get());
    // What stands at a planet or flies to it is taken for a single planet only; with more than
    // one, only production counts, whatever the other choices say.
    if (planets.size() == 1) {
        if (choices.fromPlanet) GetGroupsAtPlanet(*db, planets.front(), groups);
        if (choices.flight > 0) {
            std::list<DROP::S_DROPGROUP> coming;
            GetGroupsInReach(*db, planets.front(), choices.flight, coming);
            // splice moves the list nodes, so no group is copied and coming is left empty.
            groups.splice(groups.end(), coming);
        }
    }
    if (choices.fromProduction && choices.production > 0) {
        std::list<DROP::S_DROPGROUP> made;
        GetPlanetProductionGroups(*db, planets, choices.production, made);
        groups.splice(groups.end(), made);
    }
    return groups;
}

std::optional<uint8_t> AddGroupsToSimulator(CGameParts& document, const std::list<DROP::S_DROPGROUP>& groups,
                                            const S_ADDGROUPSCHOICES& choices) {
    auto* sides = document.Data().GetSimulatorSides();
    // Held from the choice of the number to the end, so that no other thread that locks the sides
    // can take the number or remove the side in between.
    CObjectLock lock(sides);
    std::optional<uint8_t> number;
    if (choices.newSide || choices.side.isEmpty()) {
        number = NewSideNumber({}, sides->Value());
    } else {
        number = GetSideNumber(choices.side.toStdU16String());
    }
    if (!number) return number;
    // try_emplace leaves a side that already exists as it is, so the groups join those it has; the
    // letters of a side removed since then make it anew.
    CSimulatorSide& side = sides->Value().try_emplace(*number, CSimulatorSide(*number)).first->second;
    AddGroupsToSimulatorSide(side, groups, document.Data().SimulatorGroupCounter());
    // Replaces the description of an existing side too, even with an empty text.
    side.description = choices.comments;
    return number;
}

CAddGroupsToSimulator::CAddGroupsToSimulator(CGameParts& document, const S_GAMEKEY& key,
                                             std::list<S_STORAGELINK> planets, CProfile* profile, QWidget* parent)
    : QDialog(parent), m_document(document), m_key(key), m_planets(std::move(planets)), m_profile(profile) {
    setWindowTitle(LoadResString(STRID::AddGroupsTitle));
    auto* form = new QFormLayout(this);
    m_newSide = new QCheckBox(LoadResString(STRID::AddGroupsNewSide), this);
    m_side = new QComboBox(this);
    m_fromPlanet = new QCheckBox(LoadResString(STRID::AddGroupsAtPlanet), this);
    m_flight = new QSpinBox(this);
    m_flight->setRange(0, 1000);
    m_fromProduction = new QCheckBox(LoadResString(STRID::AddGroupsFromProduction), this);
    m_production = new QSpinBox(this);
    m_production->setRange(1, 1000);
    m_openSimulator = new QCheckBox(LoadResString(STRID::AddGroupsOpenSimulator), this);
    m_comments = new QLineEdit(this);
    form->addRow(m_newSide);
    form->addRow(LoadResString(STRID::AddGroupsSide), m_side);
    form->addRow(m_fromPlanet);
    form->addRow(LoadResString(STRID::AddGroupsIncoming), m_flight);
    form->addRow(m_fromProduction);
    form->addRow(LoadResString(STRID::AddGroupsProductionTurns), m_production);
    form->addRow(LoadResString(STRID::AddGroupsDescription), m_comments);
    form->addRow(m_openSimulator);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    {
        auto* sides = m_document.Data().GetSimulatorSides();
        CObjectLock lock(sides);
        // Filled before SetChoices, which looks at the number of entries and searches them for the
        // stored letters.
        for (const auto& [number, side] : sides->Value())
            m_side->addItem(QString::fromStdWString(GetSideLetters(number)));
    }
    S_ADDGROUPSCHOICES choices;
    if (m_profile) choices.Load(*m_profile);
    SetChoices(choices);
    // Connected after SetChoices, which ends with its own UpdateEnabling, so setting the boxes
    // does not run it over and over.
    connect(m_newSide, &QCheckBox::toggled, this, &CAddGroupsToSimulator::UpdateEnabling);
    connect(m_fromProduction, &QCheckBox::toggled, this, &CAddGroupsToSimulator::UpdateEnabling);
}

void CAddGroupsToSimulator::SetChoices(const S_ADDGROUPSCHOICES& c) {
    // With no side yet the groups can only open a new one.
    m_newSide->setChecked(c.newSide || m_side->count() == 0);
    m_newSide->setEnabled(m_side->count() > 0);
    // findText answers -1 for letters no longer in the list; nothing is then selected, Choices
    // gives an empty side, and accept turns that into a new side.
    m_side->setCurrentIndex(c.side.isEmpty() ? -1 : m_side->findText(c.side));
    m_fromPlanet->setChecked(c.fromPlanet);
    m_fromProduction->setChecked(c.fromProduction);
    m_openSimulator->setChecked(c.openSimulator);
    m_comments->setText(c.comments);
    m_flight->setValue(std::max(0, c.flight));
    m_production->setValue(std::max(1, c.production));
    UpdateEnabling();
}

S_ADDGROUPSCHOICES CAddGroupsToSimulator::Choices() const {
    S_ADDGROUPSCHOICES c;
    c.newSide = m_newSide->isChecked();
    c.side = m_side->currentIndex() >= 0 ? m_side->currentText() : QString();
    c.fromPlanet = m_fromPlanet->isChecked();
    c.fromProduction = m_fromProduction->isChecked();
    c.openSimulator = m_openSimulator->isChecked();
    c.comments = m_comments->text();
    c.flight = m_flight->value();
    c.production = m_production->value();
    return c;
}

// Greys out fields without changing their values, so a disabled number is still read by Choices
// and saved.
void CAddGroupsToSimulator::UpdateEnabling() {
    m_side->setEnabled(!m_newSide->isChecked());
    // With several planets only their production can be added.
    const bool one = m_planets.size() == 1;
    m_fromPlanet->setEnabled(one);
    m_flight->setEnabled(one);
    m_production->setEnabled(m_fromProduction->isChecked());
}

void CAddGroupsToSimulator::accept() {
    S_ADDGROUPSCHOICES choices = Choices();
    // Changes only this copy: the box itself stays unticked, and done saves it that way.
    if (!choices.newSide && choices.side.isEmpty()) choices.newSide = true;
    const std::list<DROP::S_DROPGROUP> groups = CollectSimulatorGroups(m_document, m_key, m_planets, choices);
    if (groups.empty()) {
        const bool again = m_ask ? m_ask()
                                 : QMessageBox::question(this, {}, LoadResString(STRID::AddGroupsNothingFound),
                                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        // Stays open without a result, so the choices can be changed and OK pressed again.
        if (again) return;
        reject();
        return;
    }
    m_added = AddGroupsToSimulator(m_document, groups, choices);
    QDialog::accept();
}

// QDialog's accept and reject both end here, so the choices are saved alike after OK, Cancel or
// closing the window.
void CAddGroupsToSimulator::done(int result) {
    if (m_profile) Choices().Save(*m_profile);
    QDialog::done(result);
}

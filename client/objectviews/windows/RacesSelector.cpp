/*
 * Runs a dialog in which races are ticked for the graph. m_core holds the ticks and the widgets
 * mirror it, list row i standing for core item i, so a refill or a toggle changes the core first
 * and then the boxes. m_filling marks the dialog's own changes to the list so they are not taken
 * for clicks. Clicks post a recount to the event loop, and the steps that replace the list or
 * apply the choice run a pending one first.
 */
#include "client/objectviews/windows/RacesSelector.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/RacesGraphCore.h"
#include "client/widgets/BaseFrame.h"
#include "platform/Profile.h"

namespace {

// State 1 is a full tick and 2 the partial one; any other value leaves the box empty.
Qt::CheckState BoxState(int state) {
    return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}
}  // namespace

CRacesSelector::CRacesSelector(CGameParts* document, QWidget* graph, QWidget* parent)
    : CResizableDialog(CRacesSelectorCore::kDialogId, parent),
      m_document(document),
      m_graph(graph),
      m_core(document ? CRacesGraphCore::ChosenRaces(*document) : std::vector<std::u16string>()) {
    setWindowTitle(LoadResString(CRacesSelectorCore::kDialogId));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1305"));
    m_hideDead = new QCheckBox(LoadResString(STRID::RacesSelectorHideDead), this);
    m_hideDead->setObjectName(QStringLiteral("1001"));
    m_all = new QCheckBox(LoadResString(STRID::RacesSelectorAll), this);
    m_all->setObjectName(QStringLiteral("1551"));
    m_all->setTristate(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_apply = buttons->addButton(LoadResString(STRID::RacesSelectorApply), QDialogButtonBox::ApplyRole);
    m_apply->setObjectName(QStringLiteral("1400"));
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_all);
    boxes->addWidget(m_hideDead);
    boxes->addStretch();
    layout->addWidget(m_list);
    layout->addLayout(boxes);
    layout->addWidget(buttons);
    resize(300, 360);

    CProfile* profile = CProfile::App();
    m_hideDead->setChecked(profile &&
                           profile->GetInt(Section(), QString::fromLatin1(CRacesSelectorCore::kHideDeadKey), 0) == 1);
    // The hide box must be set by now, since FillList reads it; the all box comes after, as its
    // state follows from the filled list.
    FillList();
    m_all->setCheckState(BoxState(m_core.CheckState()));
    m_apply->setEnabled(false);

    // Qt emits clicked for the user's action and not for setChecked, so the setChecked call inside
    // SetHideDead does not bring it back here.
    connect(m_hideDead, &QCheckBox::clicked, this, [this](bool checked) { SetHideDead(checked); });
    // The all box never takes its third state from a click: it is the list that says "some".
    connect(m_all, &QCheckBox::clicked, this, [this] { ToggleAll(); });
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_filling) return;
        m_core.SetChecked(size_t(m_list->row(item)), item->checkState() == Qt::Checked);
        PostRecount();
        m_apply->setEnabled(true);
    });
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CRacesSelector::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The controls' places now, from which the anchors move them.
    layout->activate();
    InitResizing(this);
    AddControl(m_list, Grow);
    AddControl(m_all, FollowBottom);
    AddControl(m_hideDead, FollowBottom);
    AddControl(buttons, FollowCorner);
    RestoreWindowPosition();
}

void CRacesSelector::FillList() {
    m_filling = true;
    m_list->clear();
    if (m_document) m_core.FillList(CRacesSelectorCore::TurnRaceNames(*m_document, m_hideDead->isChecked()));
    for (const CRacesSelectorCore::S_ITEM& i : m_core.Items()) {
        auto* item = new QListWidgetItem(QString::fromStdU16String(i.name), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A changed check state emits itemChanged, which the handler ignores while m_filling is
        // set; otherwise filling would post recounts and enable Apply.
        item->setCheckState(i.checked ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

void CRacesSelector::SetHideDead(bool hide) {
    // This clears the flag too, so the call already queued finds nothing to do once the list is
    // new.
    if (m_recountPending) Recount();
    m_hideDead->setChecked(hide);
    FillList();
    m_all->setCheckState(BoxState(m_core.CheckState()));
    if (CProfile* profile = CProfile::App())
        profile->WriteInt(Section(), QString::fromLatin1(CRacesSelectorCore::kHideDeadKey), hide ? 1 : 0);
}

void CRacesSelector::ToggleAll() {
    m_core.ToggleAll();
    m_filling = true;
    for (int i = 0; i < m_list->count() && size_t(i) < m_core.Items().size(); ++i)
        m_list->item(i)->setCheckState(m_core.Items()[size_t(i)].checked ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    // Qt has already moved the box on to its next state by the click, so it is set again from the
    // core.
    m_all->setCheckState(BoxState(m_core.CheckState()));
    PostRecount();
    m_apply->setEnabled(true);
}

void CRacesSelector::PostRecount() {
    if (m_recountPending) return;
    m_recountPending = true;
    // After the click has been handled in full: a run of clicks recounts once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Apply, accept or SetHideDead may have recounted since this was posted, hence the
            // second look at the flag.
            if (m_recountPending) Recount();
        },
        Qt::QueuedConnection);
}

void CRacesSelector::Recount() {
    m_recountPending = false;
    m_all->setCheckState(BoxState(m_core.CheckState()));
    m_core.Recount();
}

void CRacesSelector::Apply() {
    // A recount a click posted and the dialog has not yet seen comes first.
    if (m_recountPending) Recount();
    if (m_document) m_core.Apply(*m_document);
    // The graph draws the applied choice once the dialog's click has been handled.
    if (m_graph)
        QMetaObject::invokeMethod(
            m_graph,
            [graph = m_graph.data()] {
                // With m_graph as the context object, Qt drops the call if the graph is destroyed
                // first. A graph that is not a CBaseView is passed over.
                if (auto* view = dynamic_cast<CBaseView*>(graph)) view->OnGameDataChanged();
            },
            Qt::QueuedConnection);
    m_apply->setEnabled(false);
}

// Applies the choice even if Apply was pressed before. It posts nothing to the graph, because
// CRacesGraph::RunCommand redraws once the dialog has returned Accepted.
void CRacesSelector::accept() {
    if (m_recountPending) Recount();
    if (m_document) m_core.Apply(*m_document);
    CResizableDialog::accept();
}

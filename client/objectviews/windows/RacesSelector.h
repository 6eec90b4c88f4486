#pragma once
// CRacesSelector: the dialog (339) in which the player chooses the races the
// races graph compares, over CRacesSelectorCore: the races of the shown turn
// with check boxes, a box that hides dead races (kept in the profile as
// "HideRIP"), a three-state box that checks or unchecks all, Apply, OK and
// Cancel. Apply and OK store the choice in the document (Apply also tells
// the graph to draw again); Cancel keeps what the last Apply stored. UI
// thread only; modal.
#include <QPointer>

#include "client/objectviews/RacesSelectorCore.h"
#include "client/widgets/Resizible.h"

class CGameParts;
class QCheckBox;
class QListWidget;
class QPushButton;

class CRacesSelector : public CResizableDialog {
    Q_OBJECT
public:
    // graph: the window told to draw again on Apply (may be null).
    CRacesSelector(CGameParts* document, QWidget* graph, QWidget* parent = nullptr);

    const CRacesSelectorCore& Core() const { return m_core; }
    QListWidget* List() const { return m_list; }
    QCheckBox* HideDeadBox() const { return m_hideDead; }
    QCheckBox* AllBox() const { return m_all; }
    QPushButton* ApplyButton() const { return m_apply; }

    // The controls' actions, as a click on them does them.
    void SetHideDead(bool hide);
    void ToggleAll();
    void Apply();
    void accept() override;

private:
    void FillList();
    // The check boxes changed: the all box and the chosen list follow (at once, or posted once).
    void Recount();
    void PostRecount();

    CGameParts* m_document;
    QPointer<QWidget> m_graph;
    CRacesSelectorCore m_core;
    QListWidget* m_list;
    QCheckBox* m_hideDead;
    QCheckBox* m_all;
    QPushButton* m_apply;
    bool m_filling = false;
    bool m_recountPending = false;
};

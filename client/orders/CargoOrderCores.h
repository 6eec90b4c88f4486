#pragma once
// The cargo dialogs' rules without a window: loading capital ("CAP"),
// colonists ("COL") or materials ("MAT") onto groups from the planet where
// they stand ("L" lines), one group after another, and unloading one group
// ("U" lines). Stocks, capacity, amount, ships and the resulting speed follow
// each other as the player changes any of them. Works on copies of the groups
// the caller read; one thread at a time.
#include <QString>
#include <array>
#include <list>
#include <vector>

#include "client/turndata/DropRecords.h"

// The dialogs name the kinds in their own order: 0 CAP, 1 COL, 2 MAT.
namespace CARGO {
// The group record's cargo code of a kind (0 capital, 2 colonists, 1 materials), and back (-1: none).
int CodeOfKind(int kind);
int KindOfCode(int code);
const char* Word(int kind);
float Stock(const S_PLANETSTATE& planet, int kind);
void ReduceStock(S_PLANETSTATE& planet, int kind, float amount);
// Rounded to 0.01, halves away from zero.
float Round(float value);
// Speed of the group with a cargo of q per ship.
float SpeedWithCargo(const DROP::S_DROPGROUP& g, float perShip);
// Cargo per ship at which the group moves at speed v (0 when v is not positive or above the empty speed).
float CargoForSpeed(const DROP::S_DROPGROUP& g, float speed);
// Under option bit 0x10 without bit 0x8000 amounts cannot be chosen: only full loads.
bool AmountsChoosable(uint32_t options);
}  // namespace CARGO

class CGroupLoadCore {
public:
    CGroupLoadCore(const std::list<DROP::S_DROPGROUP>& groups, uint32_t options);

    // ---- what the dialog shows -----------------------------------------------------------------
    QString Title() const;
    const QString& PlanetName() const { return m_PlanetName; }
    // Stocks left after the amount, "%.02f": capital, colonists, materials.
    QString StockText(int kind) const;
    float EmptySpeed() const { return m_EmptySpeed; }
    QString SpeedText() const;
    int Ships() const { return m_Ships; }
    bool ShipsEnabled() const;
    float Amount() const { return m_Amount; }
    int Kind() const { return m_Kind; }
    bool KindEnabled(int kind) const { return m_KindEnabled[size_t(kind)]; }
    bool AmountsEnabled() const { return CARGO::AmountsChoosable(m_Options); }
    bool SkipVisible() const { return m_Groups.size() >= 2; }
    bool OkEnabled() const { return m_Amount > 0 && m_Kind >= 0; }
    bool Finished() const { return m_Current >= m_Groups.size(); }
    const QString& OrderText() const { return m_Text; }
    // The dialog's copies of the groups, with what they loaded.
    const std::vector<DROP::S_DROPGROUP>& Groups() const { return m_Groups; }

    // ---- what the player does ------------------------------------------------------------------
    void ChooseKind(int kind);
    void EditShips(int ships);
    void Fill();
    void LeaveAmount(float amount);
    void StepAmount(double step);
    void LeaveSpeed(float speed);
    void StepSpeed(double step);
    void StepShips(int step);
    // Writes the current group's line and moves on (finished after the last group).
    void Ok();
    // Moves on without a line.
    void Skip();
    // Drops every line, earlier groups' included.
    void Cancel() { m_Text.clear(); }

private:
    const DROP::S_DROPGROUP& Group() const { return m_Groups[m_Current]; }
    void SetUp();
    void Recompute();
    float ResultingSpeed() const;
    void Next();

    std::vector<DROP::S_DROPGROUP> m_Groups;
    uint32_t m_Options;
    size_t m_Current = 0;
    S_PLANETSTATE m_Planet;
    QString m_PlanetName;
    float m_EmptySpeed = 0;
    int m_Ships = 0;
    float m_Amount = 0;
    int m_Kind = -1;
    bool m_Fill = true;
    std::array<bool, 3> m_KindEnabled{};
    QString m_Text;
};

class CGroupUnloadCore {
public:
    CGroupUnloadCore(const DROP::S_DROPGROUP& group, uint32_t options);

    QString Title() const;
    const QString& PlanetName() const { return m_PlanetName; }
    // "%.02f (%.02f)": the stock after a turn of growth, then the stock right after unloading.
    QString StockText(int kind) const;
    float EmptySpeed() const { return m_EmptySpeed; }
    QString SpeedText() const;
    int Ships() const { return m_Ships; }
    bool ShipsEnabled() const { return m_Group.group.ships > 1; }
    bool AmountsEnabled() const { return CARGO::AmountsChoosable(m_Options); }
    float Amount() const { return m_Amount; }
    float Kept() const { return m_Kept; }
    QString AmountText() const;
    QString KeptText() const;
    bool OkEnabled() const { return m_Ships > 0 && m_Amount > 0; }

    void LeaveAmount(float amount);
    void LeaveKept(float kept);
    void LeaveSpeed(float speed);
    void LeaveShips(int ships);
    void StepAmount(double step) { LeaveAmount(float(m_Amount + step)); }
    void StepKept(double step) { LeaveKept(float(m_Kept + step)); }
    void StepSpeed(double step);
    void StepShips(int step) { LeaveShips(m_Ships + step); }
    // "U %d", "U %d %d" or "U %d %d %.02f"; no line end.
    QString OrderText() const;

private:
    float Total() const;
    void Project();

    DROP::S_DROPGROUP m_Group;
    uint32_t m_Options;
    S_PLANETSTATE m_Unloaded, m_Grown;
    QString m_PlanetName;
    float m_EmptySpeed = 0;
    int m_Ships = 0;
    float m_Amount = 0, m_Kept = 0;
};

// Several groups unloaded whole without a dialog: "U %d" and CR LF for each group that carries cargo.
QString UnloadGroupsText(const std::list<DROP::S_DROPGROUP>& groups);

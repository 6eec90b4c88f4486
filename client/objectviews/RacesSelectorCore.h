#pragma once
// CRacesSelectorCore: the races selector (dialog 339) without a window. It
// works on its own sorted copy of the races the graph compares: the list
// shows the races of the turn the document shows (dead races, "_RIP", left
// out when asked and the game marks them), each checked when it is chosen;
// a click or the all box rebuilds the chosen list from the checked items
// (Recount); Apply and OK hand it to the document. Plain value; UI thread.
#include <string>
#include <vector>

class CGameParts;

class CRacesSelectorCore {
public:
    static constexpr int kDialogId = 339;
    static constexpr char kHideDeadKey[] = "HideRIP";

    struct S_ITEM {
        std::u16string name;
        bool checked = false;
    };

    // A copy of the document's chosen races, sorted.
    explicit CRacesSelectorCore(std::vector<std::u16string> chosen);

    // The race names of the document's current turn, in the turn's order
    // (dead races left out when hideDead is set); empty when the turn is not open.
    static std::vector<std::u16string> TurnRaceNames(const CGameParts& document, bool hideDead);
    // The list: the names in order, each checked when it is chosen (exact name).
    void FillList(const std::vector<std::u16string>& names);
    const std::vector<S_ITEM>& Items() const { return m_items; }
    // A click on an item's box (the caller then recounts).
    void SetChecked(size_t item, bool checked);
    // The all box: checks every item unless all are checked, then unchecks every one.
    void ToggleAll();
    // 0 none checked or an empty list, 1 all checked, 2 some.
    int CheckState() const;
    // The chosen list becomes the checked items' names, sorted.
    void Recount();
    const std::vector<std::u16string>& Chosen() const { return m_chosen; }
    // Copies the chosen list into the document.
    void Apply(CGameParts& document) const;

private:
    std::vector<std::u16string> m_chosen;
    std::vector<S_ITEM> m_items;
};

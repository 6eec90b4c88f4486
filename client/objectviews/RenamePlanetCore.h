#pragma once
// CRenamePlanetCore: what the rename planet dialog does without a window. It
// holds the planets to rename and the names in use in the turn (both keyed by
// the lower-cased planet name), proposes a new name for each planet from the
// typed text and a naming mode, and writes the "N <name> <new name>" order
// lines. New names never collide with a name of the turn in any case: a
// colliding name gets "_2", "_3"... appended.
//
// Plain values; the database reads need the caller to hold the database's lock.
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/script/GameKey.h"

class CGameDB;

// One planet as the rename dialog sees it.
struct S_RENAMEPLANETENTRY {
    int32_t number = 0;
    std::u16string name;     // the current name ("#" and the number for an unnamed planet)
    std::u16string newName;  // empty until a name is proposed
    std::u16string owner;    // only for planets of a race
    int32_t kind = 0;        // 0 unidentified, 1 uninhabited, 2-4 a race's planet
    bool operator==(const S_RENAMEPLANETENTRY&) const = default;
};
// Lower-cased planet name -> planet.
using PlanetNameMap = std::map<std::u16string, S_RENAMEPLANETENTRY>;

class CRenamePlanetCore {
public:
    // Naming modes, in the order the dialog lists them.
    enum EMode : int { NAME_AND_NUMBER = 0, APPEND_NAME = 1, PREPEND_NAME = 2, NAME_AND_COUNTER = 3, MODES = 4 };

    CRenamePlanetCore(PlanetNameMap marked, PlanetNameMap all);

    // Proposes the new names for the typed text (blanks become "_"); an empty
    // text clears them. Answers whether the result may be accepted (the text
    // is not empty). The mode matters only with more than one planet.
    bool Propose(const QString& text, int mode);

    const PlanetNameMap& Marked() const { return m_marked; }
    const PlanetNameMap& All() const { return m_all; }
    // The new name of the planet with this key (empty when none was proposed).
    std::u16string NewName(const std::u16string& key) const;

    // Why a proposed name cannot stand in an order line (the first such name's
    // reason); empty when every proposed name can.
    QString Problem() const;

    // One "N <name> <new name>\n" line per planet with a new name, in key order.
    std::u16string Orders() const;

    static std::u16string Key(const std::u16string& name);
    // The text's leading part and its trailing decimal digits as a number (0 when none).
    static void SplitTrailingNumber(const QString& text, QString& prefix, qint64& number);

    // The name maps of the turn: the planets at the links (when they can be
    // read) and every planet of the turn. The caller holds the database's lock.
    static void CollectPlanets(CGameDB& db, const std::vector<S_STORAGELINK>& links, PlanetNameMap& marked,
                               PlanetNameMap& all);

private:
    bool InUse(const QString& candidate) const;

    PlanetNameMap m_marked;
    PlanetNameMap m_all;
};

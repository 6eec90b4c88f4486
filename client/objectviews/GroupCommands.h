#pragma once
// CGroupCommands: what the groups table's commands decide and write without
// a window: the conditions over the marked groups that enable each command,
// the order lines the commands write themselves (unload, token unloads,
// cheapest upgrade, kill), the battle simulator's sides menu and the sides the
// groups go to, the fleets and the mail recipients of the groups. Plain
// functions over copied groups; the simulator sides are the caller's, locked
// by the caller.
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/CommandIds.h"
#include "client/turndata/DropRecords.h"

class CGameDBRegistry;
class CSimulatorSide;
struct S_GAMEKEY;

class CGroupCommands {
public:
    // Command ids of the groups menu.
    enum ECommand : int {
        CMD_SEND = 152,
        CMD_SEND_DIRECTLY = 153,
        CMD_LOAD = 154,
        CMD_UNLOAD = 155,
        CMD_UNLOAD_TOKEN_COLONISTS = 156,
        CMD_UPGRADE = 157,
        CMD_UPGRADE_CHEAPEST = 158,
        CMD_DISTRIBUTE_ON_MAP = 159,
        CMD_BREAK = 160,
        CMD_KILL = 161,
        CMD_GIFT = 162,
        CMD_FLEETS = 163,
        CMD_SEND_FLEETS = 164,
        CMD_RENAME_TYPES = 165,
        CMD_TOTALS = 243,
        CMD_BY_SELECTION = 244,
        CMD_DISTRIBUTE = 32939,
        CMD_SIMULATOR_BY_RACE = 32974,
        CMD_CLEAR_SIMULATOR = 32975,
        CMD_SHIP_CALCULATOR = 32994,
        CMD_MAIL = 33006,
        CMD_UNLOAD_TOKEN = 33018,
        CMD_SHIP_CALCULATOR_KEY = TABLECMD::GroupCommand,
        CMD_FIRST_SIDE = 6144,
        CMD_LAST_SIDE = 6399,
    };

    struct S_CONDITIONS {
        bool own = true, movable = true, allInOrbit = true, allUpgrading = true, allAround = true,
             noneTransferred = true, canCarry = false, carries = false, foreignColonists = false, tokenColonists = true,
             upgradable = false, atOwnPlanet = false, inFleets = true;
    };
    // race: the race of the turn report (names compared exactly).
    static S_CONDITIONS Conditions(const std::vector<DROP::S_DROPGROUP>& groups, const std::u16string& race);
    // The conditions c with one more group among the groups (Conditions of no
    // groups, then of each in turn, as Conditions of them all).
    static void AddToConditions(S_CONDITIONS& c, const DROP::S_DROPGROUP& g, const std::u16string& race);
    // Whether each command of the menu is enabled for m marked groups (commands
    // the rules do not govern are absent).
    static std::map<int, bool> Enabling(int marked, const S_CONDITIONS& c, uint32_t options);

    // Cargo capacity of one ship and the cost of upgrading the group to its race's levels.
    static double Capacity(const DROP::S_DROPGROUP& g);
    static double UpgradeCost(const DROP::S_DROPGROUP& g);
    // The group stands at a planet its own race owns.
    static bool AtOwnPlanet(const DROP::S_DROPGROUP& g);

    // "U n\r\n" for every group with cargo.
    static std::u16string UnloadLines(const std::vector<DROP::S_DROPGROUP>& groups);
    // "U n 1 0.01\r\n" for every group with cargo.
    static std::u16string UnloadTokenLines(const std::vector<DROP::S_DROPGROUP>& groups);
    // "U n 1 0.01\n" for every group with colonists (0.01 or more a ship) at an uninhabited planet.
    static std::u16string UnloadTokenColonistsLines(const std::vector<DROP::S_DROPGROUP>& groups);
    // "K n\n" for every group.
    static std::u16string KillLines(const std::vector<DROP::S_DROPGROUP>& groups);
    // The groups the map can send for the race: its own that stand at a planet or have just left it.
    static std::vector<DROP::S_DROPGROUP> MovableOnMap(const std::vector<DROP::S_DROPGROUP>& groups,
                                                       const std::u16string& race);

    // Raises the cheapest technology of each group by 0.01 ("X n TECH ships level\n"),
    // or upgrades all ("X n ALL\n") when none can be raised; with confirm, ask
    // is asked for each such group until it answers Yes. Nothing on Cancel.
    enum EAnswer { YES, NO, CANCEL };
    static std::optional<std::u16string> UpgradeCheapestLines(const std::vector<DROP::S_DROPGROUP>& groups,
                                                              bool confirm,
                                                              const std::function<EAnswer(int32_t group)>& ask);

    // The sides menu: the sorted side ids and one more (a new side).
    static std::vector<uint8_t> SideMenuIds(std::vector<uint8_t> existing);
    // The two characters of a side's menu text: a blank or the first letter, then the second.
    static QString SideLetters(uint8_t id);

    using Sides = std::map<uint8_t, CSimulatorSide>;
    // The largest group id in use (the document's counter or any side's group).
    static int32_t GroupCounter(const Sides& sides, int32_t documentCounter);
    // Each group to the first side holding a group of its race, else to a new
    // side; answers the ids of the sides that received groups.
    static std::vector<uint8_t> AddBySide(Sides& sides, const std::vector<DROP::S_DROPGROUP>& groups, int32_t& counter);
    // All the groups to the side at menu position p (made when missing); the side's id,
    // nothing for a position beyond the new-side item or no ids left.
    static std::optional<uint8_t> AddToSideAt(Sides& sides, int position, const std::vector<DROP::S_DROPGROUP>& groups,
                                              int32_t& counter);

    // The distinct fleet names of the groups in the order first met.
    static std::vector<std::u16string> FleetNames(const std::vector<DROP::S_DROPGROUP>& groups);
    // The distinct race names of the groups, sorted, joined with ";".
    static QString MailRecipients(const std::vector<DROP::S_DROPGROUP>& groups);
    // The groups that can carry anything.
    static std::vector<DROP::S_DROPGROUP> Carriers(const std::vector<DROP::S_DROPGROUP>& groups);
    // True when fewer than two groups or all of one ship type.
    static bool OneShipType(const std::vector<DROP::S_DROPGROUP>& groups);

    // ---- what the gift and fleet dialogs read from the turn (nothing when the turn is not there) ----
    // Every race of the turn, in the turn's order.
    static std::optional<std::list<DROP::S_DROPRACE>> TurnRaces(CGameDBRegistry* registry, const S_GAMEKEY& key);
    // The fleets of the key's race that stand at the planet of one of the groups.
    static std::optional<std::vector<DROP::S_DROPFLEET>> FleetsAtGroups(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                                        const std::vector<DROP::S_DROPGROUP>& groups);
};

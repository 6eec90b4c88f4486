#pragma once
// What applying one order line yields: the normalised line, the result
// message (a string-table id with the values formatted into it; 0 for none)
// and the status (255 when no word of the line is at fault, else the number of
// the word at fault, the command word being word 0). Plain value.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "client/foundation/StringTable.h"

// Result messages of the order commands (texts live in the string table).
enum EOrderMessage : int {
    OM_NONE = 0,
    OM_BAD_FORM = 40073,
    OM_NO_RACE = 40074,  // the importing race is missing, or a chain it needs cannot be started
    OM_RACE_NOT_FOUND = 40075,
    OM_GROUP_NOT_FOUND = 40076,
    OM_COUNT_ABOVE_SHIPS = 40077,
    OM_NO_SHIPTYPE = 40078,
    OM_SHIPTYPE_USED = 40079,
    OM_SHIPTYPE_IN_PRODUCTION = 40080,
    OM_SHIPTYPE_DELETED = 40081,
    OM_SHIPTYPE_EXISTS = 40082,
    OM_SHIPTYPE_DIFFERS = 40083,
    OM_SCIENCE_RESEARCHED = 40084,
    OM_SCIENCE_DELETED = 40085,
    OM_NO_SCIENCE = 40086,
    OM_SCIENCE_UNDERSCORE = 40087,
    OM_SCIENCE_EXISTS = 40088,
    OM_FLEET_NOT_FOUND = 40089,
    OM_COLONISTS_MAY_NOT_LAND = 40090,
    OM_UNKNOWN_CARGO = 40091,
    OM_OTHER_CARGO = 40092,
    OM_LOAD_NOT_OWN_PLANET = 40093,
    OM_NO_STOCK = 40094,
    OM_ABOVE_CAPACITY = 40095,
    OM_PLANET_NOT_FOUND = 40096,
    OM_PLANET_NOT_OWN = 40097,
    OM_BAD_CODE_PAGE = 40098,
    OM_UNKNOWN_OPTION = 40099,
    OM_BAD_PACKER = 40100,
    OM_BAD_NEWS = 40101,
    OM_BAD_ADDRESS = 40102,
    OM_BAD_ROUTE_CARGO = 40103,
    OM_SAME_NAME = 40104,
    OM_OTHER_DESIGN = 40105,
    OM_NOTHING_TO_UNLOAD = 40106,
    OM_UNKNOWN_TECH = 40107,
    OM_LEVEL_BELOW_GROUP = 40108,
    OM_NOTHING_TO_UPGRADE = 40109,
    OM_BAD_LAYOUT = 40111,
    OM_UNKNOWN_COMMAND = 40112,
    OM_FLEET_CANNOT_MOVE = 40311,
    OM_GROUP_CANNOT_MOVE = 40312,
    OM_FLEET_OTHER_STATE = 40378,
    OM_BELOW_HUNDREDTH = 40405,
    OM_CANNOT_UNLOAD = 40409,
    OM_NUMBER_OUT_OF_RANGE = 46122,  // the number as written and the largest allowed
    OM_BEYOND_DRIVE_RANGE = 46240,   // the planet as written and the reach (40 x drive technology)
};

constexpr uint8_t kNoWordAtFault = 255;

struct S_ORDEROUTCOME {
    QString normalized;
    int message = OM_NONE;
    QStringList values;  // formatted into the message text, in order
    uint8_t status = kNoWordAtFault;

    bool HasMessage() const { return message != OM_NONE; }
    // Sets the message (replacing an earlier one) and, unless kept, the status.
    void Fail(int id, QStringList v, uint8_t st) {
        message = id;
        values = std::move(v);
        status = st;
    }
    // The message as the user reads it; empty without a message.
    QString MessageText() const { return HasMessage() ? CStringTable::Format(message, values) : QString(); }
};

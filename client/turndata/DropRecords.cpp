/*
 * Fills an empty planet name; number 17 gives "#17".
 */
#include "client/turndata/DropRecords.h"

#include <QString>

void DROP::S_DROPPLANET::MakeNameFromNumber() {
    if (name.empty()) name = u"#" + QString::number(planet.number).toStdU16String();
}

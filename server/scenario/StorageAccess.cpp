/*
 * Reads a real through a local copy, so a refused number never reaches the caller's variable.
 */
#include "server/scenario/StorageAccess.h"

#include <cmath>

#include "server/scenario/ScenarioException.h"

namespace SCENARIO {

void ReadFiniteReal(IStorageAccess& storage, const std::u16string& name, double& value) {
    // Starts from the caller's value, which thus survives as the default where a back end ignores
    // a missing name.
    double read = value;
    storage.ReadReal(name, read);
    if (!std::isfinite(read)) throw CScenarioException(u"The value \"" + name + u"\" is not a finite number.");
    value = read;
}

}  // namespace SCENARIO

// Scenario files of any content in each of their three forms: the structured
// binary file, the XML file and the text game description.
#include "fuzz/FuzzSupport.h"
#include "server/scenario/MKGWrapper.h"
#include "server/scenario/Scenario.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/StorageError.h"
#include "server/scenario/StructuredStorage.h"
#include "server/scenario/XMLWrapper.h"

using namespace SCENARIO;

namespace {
template <typename F>
void Refused(F&& load) {
    try {
        load();
    } catch (const CScenarioException&) {
    } catch (const CStorageError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string scn = fuzzsupport::InputFile("fuzz.scn", data, size);
    const std::string xml = fuzzsupport::InputFile("fuzz.xml", data, size);
    const std::string mkg = fuzzsupport::InputFile("fuzz.mkg", data, size);
    Refused([&] {
        CStructuredStorage storage(scn, false);
        CScenario scenario;
        scenario.Load(storage);
    });
    Refused([&] {
        CXMLWrapper storage(xml, u"scenario");
        CScenario scenario;
        scenario.Load(storage);
    });
    Refused([&] {
        CMKGWrapper storage(mkg);
        CScenario scenario;
        scenario.Load(storage);
    });
    return 0;
}

// The plug-in's exports: a new automated player for the document's runner, or
// for the order editor; the caller deletes it.
#include "aiplayer/FileTurnStore.h"
#include "aiplayer/Processor.h"

extern "C" __attribute__((visibility("default"))) IAIProcessor* ZelkCreateAIProcessor() {
    try {
        return new TELD::CProcessor();
    } catch (...) {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) IAIOrderProcessor* ZelkCreateAIOrderProcessor() {
    try {
        return new TELD::CProcessor();
    } catch (...) {
        return nullptr;
    }
}

// A player whose chance is seeded by the caller, so a game played again with
// the same seed is played the same way (tests and benchmarks).
extern "C" __attribute__((visibility("default"))) IAIProcessor* TeldCreateSeededProcessor(uint32_t seed) {
    try {
        return new TELD::CProcessor([] { return std::make_shared<TELD::CFileTurnStore>(); }, seed);
    } catch (...) {
        return nullptr;
    }
}

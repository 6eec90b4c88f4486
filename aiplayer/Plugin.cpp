// The plug-in's exports: a new automated player for the document's runner, or
// for the order editor; the caller deletes it.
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

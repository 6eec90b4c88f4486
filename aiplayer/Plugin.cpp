// The plug-in's one export: a new automated player the caller deletes.
#include "aiplayer/Processor.h"

extern "C" __attribute__((visibility("default"))) IAIProcessor* ZelkCreateAIProcessor() {
    try {
        return new TELD::CProcessor();
    } catch (...) {
        return nullptr;
    }
}

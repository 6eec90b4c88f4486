#pragma once
// The in-process automated player's plug-in interface. The plug-in is a
// shared library exporting one C factory, kAIPluginFactory, that returns a
// new processor the caller deletes. It is loaded only by absolute path from
// the program's own plug-in folder, never from the current or a data folder.
#include <QString>

class IAIProcessor {
public:
    virtual ~IAIProcessor() = default;
    // The folder the player keeps its own data in.
    virtual void SetCurrentDir(const QString& folder) = 0;
    // Reads the turn report at the path; empty on success, else an error text.
    virtual QString Read(const QString& reportPath) = 0;
    // The orders computed by the last successful Read.
    virtual QString Order() = 0;
};

using AIPluginFactory = IAIProcessor* (*)();
inline constexpr const char* kAIPluginFactory = "ZelkCreateAIProcessor";
inline constexpr const char* kAIPluginFileName = "libteld.so";

// The order editor's side of the same plug-in: it asks whether the player has
// data for a race's turn and has it compute that race's orders again. A
// plug-in offers it by exporting kAIOrderFactory as well; the caller deletes
// the processor.
class IAIOrderProcessor {
public:
    virtual ~IAIOrderProcessor() = default;
    virtual void SetCurrentDir(const QString& folder) = 0;
    // True when the player holds data for that race and turn.
    virtual bool IsExist(const QString& game, const QString& race, int turn) = 0;
    // Recomputes the race's orders: empty on success, else the error text.
    virtual QString RecalcOrder(const QString& game, const QString& race, int turn) = 0;
    // The orders computed by the last successful recalculation.
    virtual QString Order() = 0;
};

using AIOrderPluginFactory = IAIOrderProcessor* (*)();
inline constexpr const char* kAIOrderFactory = "ZelkCreateAIOrderProcessor";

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

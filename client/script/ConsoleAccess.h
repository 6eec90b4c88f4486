#pragma once
// The console a script writes to and reads from (the console window or a
// mini console). Called on the script's thread; implementations hand the work
// to their window.
#include <string>

#include "client/script/BasicAccess.h"
#include "client/script/Variable.h"

class IConsoleAccess : public IBasicAccess {
public:
    // Width in characters and height in lines, as numbers.
    virtual void GetWidth(S_VARIABLE& result) = 0;
    virtual void GetHeight(S_VARIABLE& result) = 0;
    virtual void Print(const std::u16string& text) = 0;
    virtual void Trace(const std::u16string& text) = 0;
    virtual void Cls() = 0;
    virtual void ClearToEndOfScreen() = 0;
    virtual void ClearToEndOfLine() = 0;
    // Mode 0 reads one key, any other mode a line; seconds < 0 waits without
    // limit. False on time-out or when the console stops.
    virtual bool Input(S_VARIABLE& result, int32_t mode, int32_t seconds) = 0;
    virtual void GetText(S_VARIABLE& result) = 0;
    virtual void Prompt(const std::u16string& text) = 0;
};

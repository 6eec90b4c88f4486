#pragma once
// How a game's automated player is run (S_AISETTINGS) and which picture lies
// under its star map (S_BACKGROUNDIMAGE). Each exists as the application's
// default, kept in the profile ("AI", "BackgroundImage"), and per game, kept
// in the game document's file (archive forms). Plain values; the
// application's default AI settings sit in a CLockedAISettings because the
// document's automated-player worker reads them.
//
// The texts are the pieces of a command line: whoever runs the player starts
// the program with an argument list (never through a shell) and treats a
// command that came with a document as untrusted until the user approved it.
#include <QString>
#include <cstdint>

#include "client/foundation/ObjectLock.h"

class CArchive;
class CProfile;

struct S_AISETTINGS {
    QString Shell;
    QString Exe;
    QString Directory;
    QString Parameters;
    bool Enable = false;
    bool AutoRun = false;
    bool DefaultSettings = false;
    uint8_t ModeAI = 1;

    // Section "AI": texts default empty; the flags default to what the record
    // held; "ModeAI" defaults to 1.
    void SerializeProfile(CProfile& profile, bool store);
    // Version 3 (reads 1 to 3; older versions keep ModeAI, version 1 also Parameters).
    void Serialize(CArchive& ar);
    bool operator==(const S_AISETTINGS&) const = default;
};

class CLockedAISettings : public CLockedValue<S_AISETTINGS> {};

struct S_BACKGROUNDIMAGE {
    bool enabled = false;
    bool useDefault = true;
    std::u16string fileName;
    float position[4] = {1, 1, 0, 0};
    uint8_t opacity = 40;  // percent of each pixel's alpha kept

    // Section "BackgroundImage": "Name", "Flags" ("%d %d %d": enabled, use
    // default, opacity; default "0 1 40"), "Position" ("%f %f %f %f"; default "1 1 0 0").
    void SerializeProfile(CProfile& profile, bool store);
    // Version 1.
    void Serialize(CArchive& ar);
    bool operator==(const S_BACKGROUNDIMAGE&) const = default;
};

// A pixel's alpha with the opacity applied (rounded as MulDiv rounds).
uint8_t ApplyOpacity(uint8_t alpha, uint8_t opacity);

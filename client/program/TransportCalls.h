#pragma once
// The transport's calls the game document needs, in plain values only, so
// the document's side of the program can call them without the transport's
// records (which share names with the document's own).
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace TRANSPORTCALLS {

struct SRace {
    QString race, password;
    int32_t turn = -1, section = -1;
};

// The transport looks for new items now (the frame's Check now).
void CheckNow();
void NewGame(const QString& game);
void CloseGame(const QString& game);
// The settings record in its archive form; false when it does not read back whole.
bool FakeLogin(const std::vector<uint8_t>& mode, const QString& game, const QString& race, const QString& password);
// Keeps the races the transport knows for the game.
bool UpdateConfig(const QString& game, const std::vector<uint8_t>& mode);
void UpdateRaces(const QString& game, const std::vector<SRace>& races);
// A race's report of a turn is in the game, whatever road it came by (a
// report file, a local game's first turn): the channels need not fetch it.
void ReportHeld(const QString& game, const QString& race, int turn);
// Told of each file the folder channel saved while the game's settings ask the
// question after a save (game, full path), on the transport's thread; an empty
// function tells nobody.
void SetSavedToFolder(std::function<void(const QString& game, const QString& path)> receiver);
// type 0 orders, 1 a message; anything else is refused.
bool AddToSendQueue(const QString& game, const SRace& race, const QString& text, const QString& id, int type,
                    int option);

}  // namespace TRANSPORTCALLS

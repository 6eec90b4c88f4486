#pragma once
// What the main frame does with the game messages of its workers and its
// chat clean-up command (the handlers are CZELKMainFrame members defined in
// MainFrameGameMessages.cpp):
// - GameOver: a final report was imported. The open document of the job's
//   game shows the races' final states from the job's turn database (read
//   under its lock) in the game-over dialog; without an open document or the
//   database nothing happens.
// - InvalidConfiguration: a game's connection keeps failing. The
//   close-by-error question decides: close the game, archive it and close
//   it, keep it, or open its transport settings. A question ended without OK
//   changes nothing.
// - GamesCleanup: the stored chat histories are listed, the user ticks the
//   ones to delete, and their folders go (only folders of the chat storage).
//
// Threads: the user-interface thread.
#include <vector>

#include "client/script/GameKey.h"
#include "client/shell/frame/GameOver.h"

class CGameParts;

// The final states of the document's turn database of the key, read under
// the database's lock; false (rows emptied) when that database is not open.
bool ReadGameOverRows(CGameParts& doc, const S_GAMEKEY& key, std::vector<S_GAMEOVERROW>& rows);

#pragma once
// The races of the open games as the chat's accounts dialog offers them: per
// game name, each race's name and password in the chat's ANSI code page,
// races taken out of a game's list left out. Kept apart from the chat's
// headers because the document's and the transport's records share names.
// User-interface thread only.
#include <QString>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CZELKApp;

std::map<QString, std::vector<std::pair<std::string, std::string>>> ChatGameRaces(CZELKApp& app);

#pragma once
// Game names: a game's name is also the name of its folder and files, so only
// a name that is safe as one file name is a game's.
#include <string_view>

// True when the name can be a file name in the games folder: not empty, at
// most 255 characters, no separator, not "." or "..", no control character.
bool IsValidGameName(std::u16string_view name);

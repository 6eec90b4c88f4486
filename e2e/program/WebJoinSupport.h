#pragma once
// What the web join-request tests share: answers of an access point, the
// requests of the accounts store, and the program's default transport
// settings with the web as transfer mode (written without the transport's
// records, which clash with the game document's in one file).
#include <QString>
#include <initializer_list>
#include <string>
#include <utility>

#include "client/foundation/AccountsStorage.h"

namespace webjoin {

// Statuses of the access point's games in one answer.
std::string Statuses(std::initializer_list<std::pair<const char*, const char*>> games);
// A request of race "Ab" with password "pw1234" at the access point, changed age seconds ago.
CRequestItem Request(int32_t state, const std::string& url, int64_t age = 0);
inline CRequestKey Key(const char16_t* game) { return CRequestKey(u"Point A", game); }
// Writes the transport defaults (transfer mode web, one default access point) into the profile.
void WriteWebDefaults(const QString& profilePath, const std::string& url);

}  // namespace webjoin

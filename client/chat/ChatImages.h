#pragma once
// The 32 x 32 images of the rooms tree (server, game by read state) and of
// the users list (person by flags), drawn once per run. UI thread.
#include <QIcon>

namespace CHAT {

// Index 1 server; 3 game not determined; 4 nothing stored; 5 new messages; 6 up to date.
QIcon ChatTreeImage(int index);
// Index 0 marked (unread private message, or a flagged superuser); 1..8 a
// user by its first, second and fourth flags; 9 and 10 a superuser.
QIcon ChatUserImage(int index);

}  // namespace CHAT

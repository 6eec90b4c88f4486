#pragma once
// The chat side of the chat set-up test: the server host with its chat
// service, the chat settings page and accounts dialog as a user fills them,
// and the chat window's conversation. Kept apart from the program fixture
// because the transport's records and the document's records share names at
// global scope; only Qt and standard types cross this header.
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class QMainWindow;
class QWidget;

// A host over a small game "alpha" of two races (race0, race1, passwords
// race0_pw and race1_pw) whose chat service listens on a free loopback port.
class CTestChatHost {
public:
    CTestChatHost();
    ~CTestChatHost();
    bool Start(std::string& why);
    uint16_t Port() const;
    // The host's log as written so far.
    std::string Log() const;
    void Stop();

private:
    struct S_PARTS;
    std::unique_ptr<S_PARTS> m_parts;
};

// What a player types into the chat settings.
struct S_CHATENTRY {
    QString signature;  // the name given to the new server
    QString address;
    int port = 0;
    QString game, race, password;
};

// On the options dialog's chat page (shown): switches the chat on, adds a
// server from the list's menu and types its name, address and port into the
// list; then presses "Accounts" and, in the accounts dialog, adds a line,
// types game, race and password and presses OK. False with why on the way.
bool EnterChatSettings(QWidget* page, const S_CHATENTRY& entry, QString& why);
// On the chat page: "Accounts", a new line with the entry's server, game,
// race and password typed into the accounts dialog, OK.
bool AddChatAccount(QWidget* page, const S_CHATENTRY& entry, QString& why);
// On the chat page: "Accounts", the password of the race's line typed anew, OK.
bool ChangeChatPassword(QWidget* page, const QString& race, const QString& password, QString& why);

// The chat window's account of the race in the game is logged in.
bool ChatLoggedIn(QMainWindow* chat, const std::string& signature, const std::string& game, const std::string& race);
// Opens the game's conversation from the rooms tree and types the text, as a user would.
bool ChatSays(QMainWindow* chat, const std::string& signature, const std::string& game, const QString& text);
QString ChatConversation(QMainWindow* chat);

// The user's way into a chat room and its talk, through the chat window's panes:
// a click on the game's item in the rooms tree opens its conversation;
bool ChatOpensGame(QMainWindow* chat, const QString& signature, const QString& game, QString& why);
// in the conversation's users list, once it shows the partner, every line
// selected, "new room" from its menu and the title typed: the new room opens
// in the window;
bool ChatMakesRoom(QMainWindow* chat, const QString& partner, const QString& title, QString& why);
// the room bar shown by its toolbar button and the room of that title
// double-clicked once the bar lists it: the room opens;
bool ChatEntersRoom(QMainWindow* chat, const QString& title, QString& why);
// the text typed into the input and Enter pressed.
bool ChatTypes(QMainWindow* chat, const QString& text, QString& why);
// The subject of the room the window shows; empty while a game or wall is shown.
QString ChatCurrentRoom(QMainWindow* chat);
QString ChatStatus(QMainWindow* chat);

// A stored history of a game (what an earlier run received), one message at the given time.
void StoreChatHistory(const QString& folder, const std::string& signature, const std::string& game, int64_t time);
// The identity the chat window remembers for a game (as the account chooser leaves it).
void RememberChatIdentity(QMainWindow* chat, const std::string& signature, const std::string& game,
                          const std::string& race);
bool ChatIdentityRemembered(QMainWindow* chat, const std::string& signature, const std::string& game);

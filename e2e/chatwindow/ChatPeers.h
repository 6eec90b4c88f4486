#pragma once
// The chat side of the chat window's end-to-end test: the server host with
// its chat service, another race's chat client, and the chat window's own
// controls. Kept apart from the program fixture because the transport's
// records and the document's records share names at global scope.
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class QMainWindow;

class CChatHostAndRace {
public:
    CChatHostAndRace();
    ~CChatHostAndRace();

    // Starts a host over a small game "alpha" of two races (race0, race1)
    // whose chat service listens on a free loopback port.
    bool Start(std::string& why);
    uint16_t ChatPort() const;
    // race1 logs in and listens to the game's conversation.
    bool JoinAsRace1();
    // race1 has been told of game texts and one of them holds `text`.
    bool Race1Heard(const std::string& text);
    // race1 writes to the game's conversation.
    void Race1Says(const std::string& text);
    void Stop();

private:
    struct S_PARTS;
    std::unique_ptr<S_PARTS> m_parts;
};

// The chat window's account of race0 in game alpha on server "home" is logged in.
bool WindowLoggedIn(QMainWindow* chat);
// Opens the game's conversation in the window, waits until its input takes
// text and sends `text` as a user would.
bool WindowSays(QMainWindow* chat, const QString& text);
QString WindowConversation(QMainWindow* chat);
QString WindowStatus(QMainWindow* chat);

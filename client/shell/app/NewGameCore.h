#pragma once
// CNewGameCore: what the new-game dialog decides, without a window. It takes
// the typed game name, race name and password, cleans each the way the
// program cleans names, says which field is wrong and why, and produces the
// record a new game document is made from (the cleaned values, never the raw
// typing, so a name the user confirmed with Enter before leaving the field
// cannot carry path characters). A game network search may supply a server
// and port and the game's name.
//
// Plain value; one thread at a time (the dialog's).
#include <QString>
#include <functional>

struct S_NEWGAMERESULT {
    QString game;  // lower-cased: the game's file and folder name
    QString race;
    QString password;
    QString server;   // the server chosen by the network search, empty when none
    int port = 3666;  // its port
};

class CNewGameCore {
public:
    enum EField { Game = 0, Race = 1, Password = 2 };
    // Why a field keeps OK disabled.
    enum EProblem {
        None = 0,
        EmptyGame,      // nothing of the text is a game name
        ExistingGame,   // a game of that name is open or in the games folder
        EmptyRace,      // nothing of the text is a race name
        ShortPassword,  // the password cleans to nothing (four characters at least)
    };
    static constexpr int kDefaultPort = 3666;

    // Whether a game of the lower-cased name exists already (open, or its files in the games folder).
    using GameExists = std::function<bool(const QString& lowerName)>;

    // gameNameFixed: the game name is given (a received report names it) and cannot be changed.
    CNewGameCore(bool gameNameFixed, QString game, QString race, QString password, GameExists exists = {});

    bool GameNameFixed() const { return m_fixed; }
    // The texts as typed.
    const QString& Text(EField field) const { return m_text[field]; }
    void SetText(EField field, const QString& text);
    // The cleaned text of a field (empty when nothing of it is valid).
    QString Cleaned(EField field) const;
    EProblem Problem(EField field) const;
    bool FieldValid(EField field) const { return Problem(field) == None; }
    // OK may be pressed: every field valid.
    bool CanAccept() const;
    // The first field that keeps OK disabled, with its problem; None when OK may be pressed.
    EProblem FirstProblem() const;

    // A game chosen by the network search: its server, port and name.
    void ChooseServer(const QString& server, int port, const QString& game);
    const QString& Server() const { return m_server; }
    int Port() const { return m_port; }

    // The record of a new game; only meaningful when CanAccept().
    S_NEWGAMERESULT Result() const;

private:
    bool m_fixed;
    QString m_text[3];
    GameExists m_exists;
    QString m_server;
    int m_port = kDefaultPort;
};

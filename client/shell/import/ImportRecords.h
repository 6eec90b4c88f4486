#pragma once
// The records the report import worker passes around: a queued file, a
// queued configuration notice and the import job of one file. Plain values,
// copied freely between threads.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "client/script/GameKey.h"

// What an import does with a turn of a race that holds a report of that turn
// already: ask the user (the worker hands the file back with the question and
// goes on; the answer comes back as the file queued again with the policy the
// user chose), fill that database anew, add the report as a new revision, or
// import nothing.
enum class EDuplicatePolicy : int { Ask, Refill, NewRevision, Skip };

// A file waiting in the import queue, with the openings it may still fail.
struct S_IMPORTFILE {
    QString path;
    int retries = 10;
    bool received = false;  // delivered by the transport rather than chosen by the user
    EDuplicatePolicy duplicate = EDuplicatePolicy::Ask;
    // The user-interface thread opened (or made) its game already: the file is not handed back for that again.
    bool gameOpened = false;
};

// A game whose transport settings keep failing, to be shown to the user.
struct S_CONFIGNOTICE {
    QString game;
    QString text;
    int flag = 0;
};

// What a received file is.
enum EImportKind : int {
    IK_NONE = 0,       // not importable
    IK_REPORT = 1,     // the turn report of one race
    IK_ORDERS = 2,     // the orders of one race
    IK_MULTIRACE = 3,  // a report that holds several races
};

// One file's import, from the scan of its first line to its end.
struct S_IMPORTJOB {
    S_GAMEKEY key;      // turn and revision start as 0xFFFF; race name by kind
    QString game;       // from the file's first line
    QString orderKey;   // orders only: the race's password from the "#order" line
    QStringList races;  // several races only
    int kind = IK_NONE;
    QString path;           // the file being imported
    bool received = false;  // delivered by the transport: nobody is asked about it
    bool kept = false;      // its game was closed: a copy is kept until the game is opened again
    EDuplicatePolicy duplicate = EDuplicatePolicy::Ask;
    bool gameOpened = false;  // as the queued file says
    // The frame took the file back (to open its game, or to ask the duplicate
    // question) and queues it again: the import of this pass ends, the file stays.
    bool handedBack = false;
};

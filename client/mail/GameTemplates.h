#pragma once
// CGameTemplates: the message templates of one game, read from the game's
// "<game>.misc/templates.xml". Every window of the game shares one object
// (For) while any of them is open. Commit writes a changed store at once
// (the folder is created when missing) and hands the file's text to the
// document, which writes the same text when the game is saved, so an edit is
// on disk as soon as it is made and the game's save never brings an old
// text back. UI thread.
#include <QString>
#include <memory>

#include "client/foundation/MailTemplates.h"

class CGameParts;

class CGameTemplates {
public:
    static std::shared_ptr<CGameTemplates> For(CGameParts& doc);

    explicit CGameTemplates(CGameParts& doc);
    ~CGameTemplates();
    CGameTemplates(const CGameTemplates&) = delete;
    CGameTemplates& operator=(const CGameTemplates&) = delete;

    CMailTemplateContainer& Store() { return m_store; }
    QString Path() const { return m_path; }
    // False with a log line when the file cannot be written (the store stays changed).
    bool Commit();

private:
    CGameParts& m_doc;
    QString m_path;
    CMailTemplateContainer m_store;
};

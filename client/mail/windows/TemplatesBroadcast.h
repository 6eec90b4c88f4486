#pragma once
// CTemplatesBroadcast: what the template windows of the whole program tell
// each other: the program's templates changed (every other tree rebuilds),
// and which editor holds unsaved changes of a template (handed over when
// another editor opens the same template). The program's mail part owns one
// and hands it to the template windows it makes; it outlives them. UI thread.
#include <QObject>
#include <vector>

#include "client/mail/TemplatesCore.h"

class CTemplateEditor;

class CTemplatesBroadcast : public QObject {
    Q_OBJECT
public:
    void Register(CTemplateEditor* editor);
    void Unregister(CTemplateEditor* editor);
    // Asks every editor but the asking one for unsaved changes of the item's
    // template; true with the item replaced by the one holding them.
    bool HandOver(CTemplateEditor* asking, S_MAILTEMPLATEITEM& item);

signals:
    // The program's store changed; sender is the tree that changed it.
    void programTemplatesChanged(QObject* sender);

private:
    std::vector<CTemplateEditor*> m_editors;
};

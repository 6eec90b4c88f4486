/*
 * Swaps the path's extension for a suffix: "g/a.gds" with ".mail/" gives "g/a.mail/".
 */
#include "client/document/DocumentPaths.h"

QString CDocumentPaths::Beside(const QString& suffix) const {
    const QString path = GetPathName();
    const int dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.left(dot) + suffix;
}

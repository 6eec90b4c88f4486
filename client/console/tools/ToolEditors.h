#pragma once
// The table dialogs' (custom columns, column colours, the filters panel and
// the filter manager) expression editors, made for the program to keep and
// hand to the table views and the windows that open them: the expression editor
// and the colour-rules editor, opened as modal dialogs over the window they
// are asked from, for the game that documentOf finds for that window (no
// game: the editors still edit, without objects to try the text on); the
// colour-rules editor knows the colour names of the host's table settings
// when it opens (no host: no names), and shows the host's fonts and colours (no host: the built-in
// ones); both compile against the catalog's column sets. The catalog and the host outlive the editors.
// UI thread only.
#include <functional>

#include "client/tables/TableEditors.h"

class CGameParts;
class CTableCatalog;
class IDocumentHost;
class QWidget;

S_TABLEEDITORS MakeToolEditors(CTableCatalog& catalog, IDocumentHost* host,
                               std::function<CGameParts*(QWidget* from)> documentOf);

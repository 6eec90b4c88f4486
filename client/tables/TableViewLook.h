#pragma once
// How the table views look: the fonts and colours they draw with and the
// texts they show for captions, group captions and cells. UI thread only.
#include <QColor>
#include <QFont>
#include <QString>

#include "client/foundation/DisplaySettings.h"
#include "client/script/TableHeader.h"

// The font a table draws one of its parts in (FONT_TABLE_HEADER ... FONT_TABLE_BODY;
// heavy: the bolder body of totals rows): the user's choice in the display settings
// (may be null), else the desktop's font.
QFont TableViewFont(const CDisplaySettings* display, int fontIndex, bool heavy = false);
// A program colour of the display settings (may be null), its default while they have no entry for it.
QColor TableViewColor(const CDisplaySettings* display, int32_t id);
// The height of one line of text in the font.
int TableLineHeight(const QFont& font);
// A column's caption as shown: its substitution when the user renamed it.
QString ColumnCaption(const CTableHeader& header, const S_TABLECELLHEADER& column);
// A group's caption as shown; empty when the group has no text.
QString GroupCaption(const CTableHeader& header, int32_t groupId);
QString CellDisplayText(const S_TABLECELL& cell);

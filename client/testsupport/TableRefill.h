#pragma once
// A table view's refill run in line, for tests that have no document worker
// running: the fill the load thread does, then the view pass the UI thread
// does, each handed to the view as the program hands them.
class CTableView;
class CGameParts;
class CEvent;

namespace testsupport {

// The view pass alone (rows already filled).
void ViewPassInLine(CTableView& view);
// A fill without game data (tables that fill from their own source), then the view pass.
void RefillInLine(CTableView& view);
// A fill from the document's current turn, stopped when abort is set, then the view pass.
void RefillInLine(CTableView& view, CGameParts& doc, CEvent& abort);

}  // namespace testsupport

using testsupport::RefillInLine;
using testsupport::ViewPassInLine;

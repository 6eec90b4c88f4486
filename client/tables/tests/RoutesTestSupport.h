#pragma once
// Shared by the tests of the routes, bombings, damages, teams, broadcasts and
// treaties tables: a game document (with a host that records what it is told)
// whose turn 7 of "Zorgons" is the small report tests/data/TeamsRoutesBombings_t7.rep,
// and a helper that runs one fill context of a table as the document's worker does.
#include <QApplication>

#include "client/testsupport/ReportDocument.h"

namespace tablestest {
using testsupport::CRecordingHost;
using testsupport::ReadFixture;

// The widget tests need an application object that outlives every window.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "zelk_tables_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
}

class ReportDocumentTest : public testsupport::CReportDocumentTest {
protected:
    ReportDocumentTest() : CReportDocumentTest("TeamsRoutesBombings_t7.rep", 7) {}
};

}  // namespace tablestest

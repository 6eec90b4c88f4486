#pragma once
// Shared by the object views' tests: one application object, a game document
// whose current turn (12 of "Zorgons") is the small report
// tests/data/objects_t12.rep (four races, own, foreign, uninhabited and
// unidentified planets, ship types and sciences, no groups), and a helper that runs one table fill as the
// document's worker does.
#include <QApplication>

#include "client/foundation/StringTable.h"
#include "client/testsupport/ReportDocument.h"

namespace objviewstest {
using testsupport::ReadFixture;

// Never destroyed: Qt's input devices must not be torn down by exit handlers.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "zelk_objectviews_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        QApplication* a = QApplication::instance() ? nullptr : new QApplication(argc, argv);
        CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
        return a;
    }();
    (void)app;
    return *qApp;
}

// Colour items the views' tests can tell apart.
inline std::pair<uint32_t, uint32_t> DistinctColorItem(int id) {
    return {0x100u + uint32_t(id), 0x200u + uint32_t(id)};
}

class CRecordingHost : public testsupport::CRecordingHost {
public:
    explicit CRecordingHost(const QString& folder) : testsupport::CRecordingHost(folder, DistinctColorItem) {}
};

// A document of the game "Quadrant" with a report imported as turn 12 of
// Zorgons (objects_t12.rep unless a test names another), which is the document's current turn.
class ObjectsDocumentTest : public testsupport::CReportDocumentTest {
protected:
    explicit ObjectsDocumentTest(const char* fixture = "objects_t12.rep")
        : CReportDocumentTest(fixture, 12, DistinctColorItem) {}
    void SetUp() override {
        App();
        CReportDocumentTest::SetUp();
    }

    // The order lines of the current turn with the import's verdicts.
    std::vector<std::u16string> OrderLines(bool expectAccepted = true) {
        S_GAMEKEY k;
        std::vector<S_ORDERLINE> lines;
        EXPECT_TRUE(doc->Orders().FlushOrders());  // the views post their lines to the game's order writer
        doc->Orders().GetOrderLines(k, lines);
        std::vector<std::u16string> out;
        for (const auto& l : lines) {
            if (expectAccepted) {
                EXPECT_EQ(l.status, 255) << QString::fromStdU16String(l.line + u": " + l.message).toStdString();
            }
            out.push_back(l.line);
        }
        return out;
    }
};

}  // namespace objviewstest

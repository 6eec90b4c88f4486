// The console against a real game document holding the sample turn.
#include <gtest/gtest.h>

#include "client/console/Console.h"
#include "client/console/tests/ConsoleTestSupport.h"
#include "client/console/windows/ConsoleFrame.h"
#include "client/document/tests/DocumentTestSupport.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {

// Checks the console on a real document instead of the fake game used by its sister tests. The
// fixture describes one table, imports a sample turn into a new document, points the selection at
// that turn and builds a console over it. Test lines go in as pasted text and run until the
// console is back in command mode; results are then read from its selection or screen. A batch
// result travels the other way, from the console into the document.
constexpr int32_t kPlanets = 40124;

class ConsoleDocumentTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        SetConsoleTexts();
        CStringTable::Set(40010, QStringLiteral("Owner"));
        CTableHeader header;
        // The column takes its name from string 40010, set just above, which is what lets a query
        // write {Owner}.
        header.SetColumn(0, S_BUILTINCOLUMN{40010, 0, 0, 0, 0, 0, 40});
        tables.SetHeader(kPlanets, header);
        {
            CObjectLock lock(&tables.names);
            // Maps the word after "from" to the table id, so "from planets" reaches table 40124.
            tables.names.Value()[u"planets"] = kPlanets;
        }
        host.m_Catalog.SetHeader(kPlanets, header);
        host.m_NewGameAnswer = S_NEWGAME{0, u"Con", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 12));
        // The key must name the turn just imported, 12, or the queries would find no planets.
        doc->Selection().SetKey(S_GAMEKEY{12, 0, u"Zorgons"});
        profile = CProfile::FromFile(dir.path() + QStringLiteral("/zelk.ini"));
        ui = CreateQtUiQueue();
        game = std::make_unique<CDocumentConsoleGame>(*doc, [this](bool restart) { restarts.push_back(restart); });
        console = std::make_unique<CConsole>(game.get(), macros.Map(), tables, *ui, profile.get());
        console->Start();
    }
    void TearDown() override {
        // The console goes before the document, because its game was built on a reference to that
        // document.
        console.reset();
        doc.reset();
    }
    void Run(const std::u16string& line) {
        // The carriage return stands for Enter; without it the text would stay on the command
        // line.
        console->Paste(line + u"\r");
        ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_COMMAND; })) << N(line);
    }
    std::string LastOutput() const {
        // The bottom row holds the prompt, so the newest output is one row higher: row 8 on a
        // screen of 10 rows.
        std::string text = N(console->Screen().RowText(console->Screen().Height() - 2));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    std::unique_ptr<CZELKDoc> doc;
    std::unique_ptr<CProfile> profile;
    std::unique_ptr<IUiQueue> ui;
    CTestMacros macros;
    CTableCatalog tables;
    std::unique_ptr<CDocumentConsoleGame> game;
    std::unique_ptr<CConsole> console;
    std::vector<bool> restarts;
};

}  // namespace

TEST_F(ConsoleDocumentTest, SelectQueriesTheCurrentTurn) {
    Run(u"select * from planets where {Owner} == \"Zorgons\"");
    ASSERT_TRUE(console->Selection().Get()) << LastOutput();
    const size_t own = console->Selection()->Size();
    EXPECT_GT(own, 0u);
    EXPECT_EQ(LastOutput(), std::to_string(own) + " item(s) selected");
    Run(u"select * from planets");
    // Without the owner condition other planets join in, so the count must grow past the player's
    // own.
    EXPECT_GT(console->Selection()->Size(), own);
    Run(u"show");
    EXPECT_EQ(LastOutput(), "*** Total item(s): " + std::to_string(console->Selection()->Size()) + " ***");
}

TEST_F(ConsoleDocumentTest, BatchResultReplacesTheDocumentsSides) {
    macros.Add(u"batch", u"func batch(ctx)\nreturn 1");
    AUTO::CSmartPtr<CSimulatorsOptimizationContext> request;
    request.Attach(new CSimulatorsOptimizationContext);
    // Indexing alone creates the entry; sides 0 and 4 give the size of 2 expected below.
    request->sides[0];
    request->sides[4];
    ASSERT_TRUE(console->Run(request, u"batch"));
    ASSERT_TRUE(WaitUntil([&] { return !restarts.empty(); }));
    EXPECT_EQ(restarts, std::vector<bool>{true});
    EXPECT_EQ(doc->Data().GetSimulatorSides()->Get().size(), 2u);
    EXPECT_EQ(doc->Data().GetSimulatorSides()->Get().count(4), 1u);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ConsoleDocumentTest, AFrameForTheDocumentRunsItsQueries) {
    console.reset();
    std::unique_ptr<CConsoleFrame> frame(
        CConsoleFrame::ForDocument(*doc, macros.Map(), tables, dir.path(), S_SCRIPTOBJECTS{}));
    frame->show();
    CConsole& c = frame->Console()->Console();
    ASSERT_TRUE(WaitUntil([&] { return c.Mode() == CConsole::MODE_COMMAND; }));
    c.Paste(u"select * from planets\r");
    // Waits for the selection as well as the mode, so its size is not read through an empty
    // pointer.
    ASSERT_TRUE(WaitUntil([&] { return c.Mode() == CConsole::MODE_COMMAND && c.Selection().Get(); }));
    EXPECT_GT(c.Selection()->Size(), 0u);
}

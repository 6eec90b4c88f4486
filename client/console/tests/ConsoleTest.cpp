// The console as its window drives it: keys typed on the user-interface
// thread, lines run by the real command thread against a small game.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "client/console/Console.h"
#include "client/console/tests/ConsoleTestSupport.h"
#include "client/document/DocumentServices.h"
#include "platform/Profile.h"

namespace {

// The console is built on pointers and references to the other members, so it is declared after
// them and goes first. The counters stand in for the window: they record each beep and each
// request to close.
class ConsoleTest : public ::testing::Test, public WithCoreTestApp {
protected:
    // The order matters: the size must be in the profile before the console is made, and the
    // window's callbacks must be set before Start. Two of the three planets belong to Zorg and one
    // to Krel, which gives the queries below something to filter.
    void SetUp() override {
        SetConsoleTexts();
        profile = CProfile::FromFile(dir.path() + QStringLiteral("/zelk.ini"));
        profile->WriteInt(QStringLiteral("Settings"), QStringLiteral("ConsoleWidth"), 60);
        profile->WriteInt(QStringLiteral("Settings"), QStringLiteral("ConsoleHeight"), 12);
        game.AddPlanet(u"Earth", 1000.5f, u"Zorg");
        game.AddPlanet(u"Mars", 7, u"Zorg");
        game.AddPlanet(u"Venus", 250, u"Krel");
        ui = CreateQtUiQueue();
        console = std::make_unique<CConsole>(&game, macros.Map(), game.tables, *ui, profile.get());
        CConsole::S_WINDOWSIDE side;
        side.beep = [this] { ++beeps; };
        side.closeRequested = [this] { ++closes; };
        console->SetWindowSide(side);
        console->Start();
    }
    // Ends the console and its thread while the game, the macros and the profile still exist, and
    // while the callbacks can still reach this fixture.
    void TearDown() override { console.reset(); }

    // Types the text (a "\r" is Enter) and waits for the next prompt.
    void Run(const std::u16string& line) {
        // Enter switches to MODE_BUSY before Paste returns, so the wait cannot be satisfied by the
        // old prompt. It ends at any other mode, a waiting input or a paged listing included, and
        // a test that needs the prompt itself has to wait for MODE_COMMAND. A timeout leaves just
        // this helper; the test goes on.
        console->Paste(line + u"\r");
        ASSERT_TRUE(WaitUntil([&] { return console->Mode() != CConsole::MODE_BUSY; })) << N(line);
    }
    // Trailing blanks are removed, so a row compares equal to the text printed on it whatever the
    // screen's width.
    std::string RowText(int row) const {
        std::string text = N(console->Screen().RowText(row));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int r = 0; r < console->Screen().Height(); ++r) rows.push_back(RowText(r));
        return rows;
    }
    // The row above the prompt (the last line of output).
    std::string LastOutput() const { return RowText(console->Screen().Height() - 2); }
    // Relies on the prompt standing on the last row, where it is from the start and after each
    // command.
    std::string PromptLine() const { return RowText(console->Screen().Height() - 1); }
    // Looks at one row at a time, so text that wrapped onto a second row is not found. Older
    // output that has not yet scrolled off counts as well, the typed command lines included.
    bool ScreenHas(const std::string& text) const {
        for (const auto& r : Rows())
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    // The screen's rows, for failure messages.
    std::string Dump() const {
        std::string all = "\n";
        for (const auto& r : Rows()) all += r + "|\n";
        return all;
    }

    // Declared first and so destroyed last, after the profile whose file lies in it.
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    CFakeConsoleGame game;
    CTestMacros macros;
    std::unique_ptr<IUiQueue> ui;
    std::unique_ptr<CConsole> console;
    int beeps = 0;
    int closes = 0;
};

}  // namespace

// The sizes are those SetUp wrote to the profile. The ":" prompt stands for no selection; it
// becomes ">" while there is one.
TEST_F(ConsoleTest, StartsWithAPromptOnTheLastRowAtTheProfileSize) {
    EXPECT_EQ(console->Screen().Width(), 60);
    EXPECT_EQ(console->Screen().Height(), 12);
    EXPECT_EQ(console->Mode(), CConsole::MODE_COMMAND);
    EXPECT_EQ(PromptLine(), ":");
}

// An empty line is answered at once: no busy mode, no new row and no history entry, which is why
// nothing has to be waited for.
TEST_F(ConsoleTest, EnterOnAnEmptyLineRunsNothing) {
    const auto before = Rows();
    console->OnChar(u'\r');
    EXPECT_EQ(console->Mode(), CConsole::MODE_COMMAND);
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(console->History().empty());
}

TEST_F(ConsoleTest, TypingEditsTheCommandLine) {
    // The backspace acts as a key inside the pasted text and takes the c away again.
    console->Paste(u"abc\b");
    EXPECT_EQ(N(console->CommandLine()), "ab");
    EXPECT_EQ(PromptLine(), ":ab");
    // These two remove b and a. The beep comes with the next one, when the line is already empty.
    console->Paste(u"\b\b");
    EXPECT_EQ(beeps, 0);
    console->OnChar(u'\b');  // nothing left to remove
    EXPECT_EQ(beeps, 1);
    // The second argument is a repeat count, as a held key delivers it.
    console->OnChar(u'x', 3);
    EXPECT_EQ(N(console->CommandLine()), "xxx");
    console->OnChar(27);  // Esc asks the frame to close
    EXPECT_EQ(closes, 1);
}

// The "=" is a command word and needs a blank after it: "=5+3" is looked up as one word and not
// found. The message names just that first word, without its arguments. For the broken expression
// "= 5+" the wording is left open, but the prompt must come back.
TEST_F(ConsoleTest, ExpressionsAndUnknownWords) {
    struct Case {
        std::u16string line;
        std::string output;
    };
    for (const Case& c : {Case{u"= 5+3", "8"}, Case{u"=5+3", "Unknown command or procedure =5+3"},
                          Case{u"nosuch 1 2", "Unknown command or procedure nosuch"},
                          Case{u"+ {Size}", "Nothing selected"}, Case{u"= 5+", ""}}) {
        Run(c.line);
        if (!c.output.empty()) {
            EXPECT_EQ(LastOutput(), c.output) << N(c.line);
        }
        EXPECT_EQ(PromptLine(), ":");
    }
}

TEST_F(ConsoleTest, ScreenSizeTakesTwoNumbersWithAnySeparator) {
    for (const std::u16string line : {u"scr 100x30", u"screen 100,30", u"SCR 100 30"}) {
        // Goes to another size first. Otherwise the second and third spelling would find width 100
        // already there and pass without doing anything.
        Run(u"scr 70x20");
        Run(line);
        // The new size can arrive after the prompt is back, so it is waited for separately.
        ASSERT_TRUE(WaitUntil([&] { return console->Screen().Width() == 100; })) << N(line);
        EXPECT_EQ(console->Screen().Height(), 30);
        // The size is also written to the profile, from which the next console takes it.
        EXPECT_EQ(profile->GetInt(QStringLiteral("Settings"), QStringLiteral("ConsoleWidth")), 100);
        EXPECT_EQ(PromptLine(), ":");
    }
    // A missing number, a zero and a negative size are refused with the usage text, not raised to
    // the minimum as small positive sizes are.
    for (const std::u16string line : {u"scr 100", u"scr", u"scr 0x30", u"scr -5x10"}) {
        Run(line);
        EXPECT_EQ(LastOutput(), "Usage: screen <columns>x<rows>") << N(line);
    }
    // Sizes beyond the screen's bounds are held to them.
    Run(u"scr 5x2");
    ASSERT_TRUE(WaitUntil([&] { return console->Screen().Width() == CConsoleScreen::kMinWidth; }));
    EXPECT_EQ(console->Screen().Height(), CConsoleScreen::kMinHeight);
}

// The second console shares the queue and the profile but has no window callbacks. It is a local,
// so it ends before the fixture's objects that it uses.
TEST_F(ConsoleTest, ScreenSizeReachesEveryOpenConsole) {
    CConsole other(&game, macros.Map(), game.tables, *ui, profile.get());
    other.Start();
    Run(u"scr 90x20");
    ASSERT_TRUE(WaitUntil([&] { return other.Screen().Width() == 90; }));
    EXPECT_EQ(other.Screen().Height(), 20);
}

// Zorg owns Earth and Mars, so the sum is (1000.5 + 7) * 2 = 2015, printed with two decimals. "+"
// adds an expression up over the selected items, while "=" prints one line for each, which puts
// Earth on the row above Mars.
TEST_F(ConsoleTest, SelectKeepsASelectionThatSumsAndLists) {
    Run(u"select Name, Size from planets where {Owner} == \"Zorg\"");
    EXPECT_EQ(LastOutput(), "2 item(s) selected");
    EXPECT_EQ(PromptLine(), ">");
    ASSERT_TRUE(console->Selection().Get());
    EXPECT_EQ(console->Selection()->Size(), 2u);
    Run(u"+ {Size} * 2");
    EXPECT_EQ(LastOutput(), "2015.00");
    Run(u"= {Name}");
    EXPECT_EQ(RowText(console->Screen().Height() - 3), "Earth");
    EXPECT_EQ(LastOutput(), "Mars");
    Run(u"end");
    EXPECT_FALSE(console->Selection().Get());
    EXPECT_EQ(PromptLine(), ":");
}

// A column may be written with or without braces and in any case, so "{Size} + Size" counts it
// twice: 2 * 1007.5. Owner was used in the condition but not selected, and that is an error
// instead of a silent zero.
TEST_F(ConsoleTest, SumsAndPagesReadTheSelectedColumnsByTheirNames) {
    Run(u"select Name, Size from planets where {Owner} == \"Zorg\"");
    ASSERT_EQ(LastOutput(), "2 item(s) selected");
    struct Case {
        std::u16string line;
        std::string shown;
    };
    const std::string notSelected = "Owner not selected";
    for (const Case& c :
         {Case{u"+ Size", "1007.50"}, Case{u"+ size * 2", "2015.00"}, Case{u"+ {Size} + Size", "2015.00"},
          Case{u"+ Owner", notSelected}, Case{u"+ {owner}", notSelected}, Case{u"= Owner", notSelected},
          // Not columns: a variable (read as 0), a string literal, a call.
          Case{u"+ Nothing", "0.00"}, Case{u"+ \"Owner\"", "0.00"}}) {
        Run(c.line);
        EXPECT_EQ(LastOutput(), c.shown) << N(c.line);
    }
    // A fraction is shown with two decimals, a whole number with none.
    Run(u"= Size");
    EXPECT_EQ(RowText(console->Screen().Height() - 3), "1000.50");
    EXPECT_EQ(LastOutput(), "7");
}

// A working selection is made before each failure, so an empty one afterwards shows that the
// failure dropped it and that no earlier result is left behind.
TEST_F(ConsoleTest, SelectFailuresEmptyTheSelection) {
    Run(u"select * from planets");
    ASSERT_TRUE(console->Selection().Get());
    Run(u"select * from moons");
    EXPECT_EQ(LastOutput(), "No table moons");
    EXPECT_FALSE(console->Selection().Get());
    Run(u"select * from planets");
    // From here on the fake game turns queries down, which tests a refusal by the game as opposed
    // to an unknown table.
    game.refuse = true;
    Run(u"select * from planets");
    EXPECT_EQ(LastOutput(), "Refused");
    EXPECT_FALSE(console->Selection().Get());
}

TEST_F(ConsoleTest, SavedListsAreKeptByName) {
    // With "to" the result goes under the name and does not become the selection.
    Run(u"select * from planets to all3");
    EXPECT_EQ(LastOutput(), "3 item(s) saved as all3");
    EXPECT_FALSE(console->Selection().Get());
    // Nothing is selected here either, yet the usage text appears: the missing name is checked
    // before the selection.
    Run(u"sl");
    EXPECT_EQ(LastOutput(), "Usage: savelist <name>");
    Run(u"savelist mine");
    EXPECT_EQ(LastOutput(), "Nothing selected");
    // Earth with 1000.5 and Venus with 250 pass the limit. Saving them gives up the current
    // selection, just as "to" does.
    Run(u"select * from planets where {Size} > 100");
    Run(u"sl big");
    EXPECT_EQ(LastOutput(), "2 item(s) kept as big");
    EXPECT_FALSE(console->Selection().Get());
    Run(u"gl");
    EXPECT_EQ(LastOutput(), "Usage: getlist <name>");
    Run(u"gl BIG");  // names are case-sensitive
    EXPECT_EQ(LastOutput(), "No list BIG");
    Run(u"getlist all3");
    EXPECT_EQ(LastOutput(), "3 item(s) taken from all3");
    EXPECT_EQ(console->Selection()->Size(), 3u);
    // A taken list stays saved.
    EXPECT_EQ(console->SavedList(u"all3").Get(), console->Selection().Get());
}

TEST_F(ConsoleTest, ShowPagesTheSelectionWithATotal) {
    // Twelve more planets on top of the fixture's three make the 15 rows.
    for (int i = 0; i < 12; ++i) game.AddPlanet(u"P" + QString::number(i).toStdU16String(), float(i), u"X");
    Run(u"select Name, Size from planets");
    // Height 12: blocks of 8 rows under a header and a rule line, pages of 10 lines.
    console->Paste(u"show Size\r");
    ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_LIST; }));
    EXPECT_TRUE(ScreenHas("Press any key to continue or Ctrl+X to stop.")) << Dump();
    EXPECT_TRUE(ScreenHas("Size")) << Dump();
    EXPECT_TRUE(ScreenHas("------")) << Dump();
    // The column was selected but not asked for. The check reads the whole screen, so it also
    // relies on the typed select line having scrolled away.
    EXPECT_FALSE(ScreenHas("Name"));
    // Any key turns the page, and it does so inside this call: the mode is checked right after it
    // without waiting.
    console->OnChar(u' ');
    // 15 rows make two blocks: the second page ends the listing.
    EXPECT_EQ(console->Mode(), CConsole::MODE_COMMAND);
    EXPECT_EQ(LastOutput(), "*** Total item(s): 15 ***");
    EXPECT_EQ(PromptLine(), ">");
}

// 33 rows are more than one page, so the listing is sure to stop and wait. Stopping it leaves out
// the total but keeps the selection, as the ">" prompt shows.
TEST_F(ConsoleTest, CtrlXEndsAListing) {
    for (int i = 0; i < 30; ++i) game.AddPlanet(u"P", float(i), u"X");
    Run(u"select * from planets");
    console->Paste(u"show\r");
    ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_LIST; }));
    console->OnCommand(CConsole::ID_CONSOLE_STOP);
    EXPECT_EQ(console->Mode(), CConsole::MODE_COMMAND);
    EXPECT_EQ(PromptLine(), ">");
    EXPECT_FALSE(ScreenHas("Total"));
}

// A query that finds nothing still makes a selection, one of size 0, and show accepts it. Only
// after "end" is there nothing to show.
TEST_F(ConsoleTest, ShowOfAnEmptyListShowsOnlyTheTotal) {
    Run(u"select * from planets where {Size} > 1e6");
    Run(u"show");
    EXPECT_EQ(LastOutput(), "*** Total item(s): 0 ***");
    Run(u"end");
    Run(u"show");
    EXPECT_EQ(LastOutput(), "Nothing selected");
}

TEST_F(ConsoleTest, CommonPrintsAndClearsSharedGroups) {
    VARIABLE_SCOPE scope;
    scope[u"alpha"] = S_VARIABLE(1.0f);
    scope[u"b"] = S_VARIABLE(std::u16string(u"text"));
    // Binding ties the scope's variables to the group's shared ones. The values written through
    // Target() afterwards land in the group, so the listing shows 5 and not the 1 from before.
    game.common.BindCommon({u"alpha", u"b"}, u"grp", scope);
    scope[u"alpha"].Target().SetNumber(5);
    scope[u"b"].Target().SetText(u"text");
    game.common.BindCommon({u"z"}, u"other", scope);

    Run(u"common");
    EXPECT_EQ(LastOutput(), "Usage: common print|clear [name]");
    Run(u"common show");
    EXPECT_EQ(LastOutput(), "Usage: common print|clear [name]");
    Run(u"com print grp");
    // Names are padded to the longest in the group, so the b line has its colon under alpha's.
    EXPECT_TRUE(ScreenHas("alpha : 5")) << Dump();
    EXPECT_TRUE(ScreenHas("b     : text")) << Dump();
    EXPECT_EQ(LastOutput(), "*** Total item(s): 2 ***");
    // Without a name the groups themselves are listed, and the words are accepted in capitals.
    Run(u"COMMON PRINT");
    EXPECT_TRUE(ScreenHas("grp")) << Dump();
    EXPECT_TRUE(ScreenHas("other")) << Dump();
    // Without a name clear empties every group, hence the total of 0.
    Run(u"common clear");
    Run(u"common print");
    EXPECT_EQ(LastOutput(), "*** Total item(s): 0 ***");
}

// The two spellings of a command share one row, joined by a comma, so looking for rows that begin
// with the second spelling finds any that were listed twice.
TEST_F(ConsoleTest, HelpListsEveryCommandOnce) {
    Run(u"?");
    ASSERT_TRUE(WaitUntil([&] { return ScreenHas("com[mon]"); }));
    EXPECT_TRUE(ScreenHas("sl,savelist - keeps the selection under a name")) << Dump();
    EXPECT_TRUE(ScreenHas("?,help")) << Dump();
    for (const auto& row : Rows()) EXPECT_NE(row.rfind("help", 0), 0u) << row;  // second words stay out
    EXPECT_EQ(PromptLine(), ":");
}

TEST_F(ConsoleTest, HistoryRecallsAndReplacesEntries) {
    Run(u"= 1");
    Run(u"= 2");
    Run(u"= 1");  // typed by hand: a second entry
    EXPECT_EQ(console->History().size(), 3u);
    // Next has no meaning until an entry has been recalled, so it beeps and leaves the line alone.
    console->OnCommand(CConsole::ID_CONSOLE_NEXT);
    EXPECT_EQ(beeps, 1);  // nothing recalled yet
    // The first step back gives the newest "= 1", the second "= 2". Each one replaces the command
    // line and is drawn after the prompt.
    console->OnCommand(CConsole::ID_CONSOLE_PREV);
    console->OnCommand(CConsole::ID_CONSOLE_PREV);
    EXPECT_EQ(N(console->CommandLine()), "= 2");
    EXPECT_EQ(PromptLine(), ":= 2");
    console->OnCommand(CConsole::ID_CONSOLE_PREV);
    // Going past either end beeps and keeps the entry, so the line is still the oldest "= 1".
    console->OnCommand(CConsole::ID_CONSOLE_PREV);  // past the oldest
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(N(console->CommandLine()), "= 1");
    console->OnCommand(CConsole::ID_CONSOLE_NEXT);
    EXPECT_EQ(N(console->CommandLine()), "= 2");
    // Running the recalled entry, edited, moves it to the newest place.
    Run(u"0");
    // The 0 was added to the recalled "= 2", making "= 20". The old "= 2" is gone from the
    // history, while both entries of "= 1" stay, as repeats are not merged.
    EXPECT_EQ(LastOutput(), "20");
    const std::vector<std::u16string> history(console->History().begin(), console->History().end());
    EXPECT_EQ(history, (std::vector<std::u16string>{u"= 1", u"= 1", u"= 20"}));
}

// The same command that ends a listing clears the line when the console is at its prompt.
TEST_F(ConsoleTest, CtrlXClearsTheCommandLine) {
    console->Paste(u"abc");
    console->OnCommand(CConsole::ID_CONSOLE_STOP);
    EXPECT_TRUE(console->CommandLine().empty());
    EXPECT_EQ(PromptLine(), ":");
}

// A macro is found in any case, but tclread receives the line as typed, the procedure's name and
// its capitals included.
TEST_F(ConsoleTest, ProceduresRunAndReadTheirCommandLine) {
    macros.Add(u"Hello", u"proc hello\ntclread t\nprint \"hi \" : t");
    macros.Add(u"twice", u"func twice(x)\nreturn x * 2");
    macros.Add(u"broken", u"proc broken\nif then");
    Run(u"HELLO there");
    EXPECT_EQ(LastOutput(), "hi HELLO there");
    Run(u"twice 3");  // a function is no procedure
    EXPECT_EQ(LastOutput(), "Unknown command or procedure twice");
    Run(u"broken");
    // The text of a compile error is left open. It just has to be there and must not claim that
    // the procedure is unknown.
    EXPECT_FALSE(LastOutput().empty());
    EXPECT_NE(LastOutput(), "Unknown command or procedure broken");
}

// Keys that arrive while the console is busy are queued. The first input takes them up to the
// Enter, "forty two", and the single-key input then takes the x, which needs no Enter.
TEST_F(ConsoleTest, ScriptInputTakesTypedAheadKeys) {
    macros.Add(u"ask", u"proc ask\ninput a, 20\nprint \"[\" : a : \"]\"\nin k, 0\nprint \"<\" : k : \">\"");
    // The answer and the single key are typed before the script asks.
    console->Paste(u"ask\rforty two\rx");
    ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_COMMAND; }));
    EXPECT_TRUE(ScreenHas("[forty two]")) << Dump();
    EXPECT_TRUE(ScreenHas("<x>")) << Dump();
}

// The keys are edited while they are read: a, b, the backspace removes b, then c and d make three
// characters and end the input without Enter. The e is left over.
TEST_F(ConsoleTest, ScriptInputWaitsForKeysAndEndsAtItsLimit) {
    macros.Add(u"ask", u"proc ask\ninput a, 3\nprint \"[\" : a : \"]\"");
    console->Paste(u"ask\r");
    ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_INPUT; }));
    console->Paste(u"ab\bcde");  // the third character ends it; the rest is typed ahead
    ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_COMMAND; }));
    EXPECT_TRUE(ScreenHas("[acd]")) << Dump();
    EXPECT_TRUE(console->CommandLine().empty());  // keys typed ahead are dropped at the prompt
}

TEST_F(ConsoleTest, ScriptInputTimesOut) {
    macros.Add(u"ask", u"proc ask\ninput a, 20 for 1 else print \"none\"");
    // Run returns as soon as the script waits for input, because that is no longer MODE_BUSY. The
    // wait below is the one that covers the time limit and the else branch, and it is given longer
    // for that.
    Run(u"ask");
    ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_COMMAND; }, 10000));
    EXPECT_TRUE(ScreenHas("none")) << Dump();
}

// The loop has no exit of its own, so the prompt can come back only through the break.
TEST_F(ConsoleTest, BreakStopsARunningProcedure) {
    macros.Add(u"spin", u"proc spin\nprint \"go\"\nloop\nx = x + 1\nrepeat");
    console->Paste(u"spin\r");
    ASSERT_EQ(console->Mode(), CConsole::MODE_BUSY);
    // The break counts once the procedure runs (it is reset as one starts).
    ASSERT_TRUE(WaitUntil([&] { return ScreenHas("go"); }));
    console->OnCommand(CConsole::ID_CONSOLE_BREAK);
    ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_COMMAND; }));
    // The next procedure runs: the break was reset for it.
    macros.Add(u"hi", u"proc hi\nprint \"again\"");
    Run(u"hi");
    EXPECT_EQ(LastOutput(), "again");
}

// The script prints without end, so the console is closed while output is still coming from the
// command thread. Closing must not wait for the procedure to finish by itself.
TEST_F(ConsoleTest, ClosingWhileAProcedureRunsOrWaitsEndsIt) {
    macros.Add(u"spin", u"proc spin\nloop\nprint \".\":\nrepeat");
    console->Paste(u"spin\r");
    // Gives the script time to get into its loop, so the closing meets a running procedure and not
    // one about to start.
    QTest::qWait(50);
    console.reset();  // must return: the script stops and the thread ends
    SUCCEED();
}

// The second line is typed ahead while the first runs and is discarded when the prompt returns. It
// leaves no output, no history entry and no queued key.
TEST_F(ConsoleTest, PastingTwoLinesRunsTheFirstAndDropsTheSecond) {
    console->Paste(u"= 6*7\r= 1\r");
    ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_COMMAND; }));
    EXPECT_EQ(LastOutput(), "42");
    EXPECT_EQ(console->History().size(), 1u);
    EXPECT_EQ(console->TypeAheadCount(), 0u);
}

// Works in pixels with cells of 8 by 10. The output is on row 10, so the press is at y 100, and
// the move to x 16 ends in column 2. That column is included, which gives three characters.
TEST_F(ConsoleTest, MarkedCellsCopyAsText) {
    Run(u"= 12345");
    const int row = console->Screen().Height() - 2;
    console->Marking().Press(0, row * 10);
    console->Marking().Move(2 * 8, row * 10 + 5, 8, 10);
    console->Marking().Release();
    EXPECT_EQ(N(console->Marking().Text()), "123\r\n");
}

namespace {

// A request with the given number of sides, numbered from 0. Indexing the map is enough to add an
// empty side.
AUTO::CSmartPtr<CSimulatorsOptimizationContext> Request(int sides) {
    AUTO::CSmartPtr<CSimulatorsOptimizationContext> request;
    request.Attach(new CSimulatorsOptimizationContext);
    for (int i = 0; i < sides; ++i) request->sides[uint8_t(i)];
    return request;
}

}  // namespace

// A run request wants a function, the opposite of the command line: the procedure aproc is
// reported as unknown, just like the missing macro. A return of 1 gives the game a single true; 0,
// -1 and both failures give true followed by false.
TEST_F(ConsoleTest, RunRequestsHandTheResultToTheGame) {
    macros.Add(u"Batch", u"func batch(ctx)\nreturn 1");
    macros.Add(u"last", u"func last(ctx)\nreturn -1");
    macros.Add(u"nothing", u"func nothing(ctx)\nreturn 0");
    macros.Add(u"aproc", u"proc aproc\nprint 1");
    struct Case {
        std::u16string macro;
        std::vector<bool> results;
        std::string output;
    };
    for (const Case& c :
         {Case{u"BATCH", {true}, ""}, Case{u"last", {true, false}, ""}, Case{u"nothing", {true, false}, ""},
          Case{u"aproc", {true, false}, "Unknown command or procedure aproc"},
          Case{u"gone", {true, false}, "Unknown command or procedure gone"}}) {
        ASSERT_TRUE(console->Run(Request(2), c.macro));
        ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_COMMAND; }));
        EXPECT_EQ(game.Results(), c.results) << N(c.macro);
        if (!c.output.empty()) {
            EXPECT_EQ(LastOutput(), c.output);
        }
    }
    // Five requests but two entries, each with both sides: the game is not given the sides for
    // every request.
    EXPECT_EQ(game.sidesSeen, (std::vector<size_t>{2, 2}));
}

// A second request is refused at once with a beep and is not queued. No macro called batch exists
// here, and none is needed, since the busy state decides.
TEST_F(ConsoleTest, RunRequestWhileBusyIsRefused) {
    macros.Add(u"spin", u"proc spin\nprint \"go\"\nloop\nx = x + 1\nrepeat");
    console->Paste(u"spin\r");
    EXPECT_FALSE(console->Run(Request(1), u"batch"));
    EXPECT_EQ(beeps, 1);
    // The refused request must leave the running procedure alone: it still prints, and it still
    // needs the break to end.
    ASSERT_TRUE(WaitUntil([&] { return ScreenHas("go"); }));
    console->OnCommand(CConsole::ID_CONSOLE_BREAK);
    ASSERT_TRUE(WaitUntil([&] { return console->Mode() == CConsole::MODE_COMMAND; }));
}

// The macro does not set motto itself, so the "hello" must come from the variables supplied by the
// game. Width and height are those of this console, as SetUp chose them.
TEST_F(ConsoleTest, ScriptsSeeTheConsoleAndTheGameVariables) {
    macros.Add(u"size", u"proc size\nprint getconsolewidth() : \"x\" : getconsoleheight() : \" \" : motto");
    Run(u"size");
    EXPECT_EQ(LastOutput(), "60x12 hello") << Dump();
}

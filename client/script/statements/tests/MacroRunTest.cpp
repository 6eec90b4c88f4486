/*
 * Runs short macro texts from compilation to their end and checks what they print, what they leave
 * in the caller's variables and how they stop. Typically a test fills a VARIABLE_SCOPE with
 * numbers or with objects such as a list or the common variables, hands it to CompileAndRun with a
 * CFakeConsole, and compares the returned text, in which a run error follows " !". Tests about
 * arguments, results or hand-written code call Run on an S_MACRO directly, where an empty message
 * means a normal end. The file tests share the folder list of CMacroFolders, which their fixture
 * sets and clears around each test. The tests of common variables run macros on several threads
 * and fix the order of events with promises, a barrier and a stop event.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "MacroTestSupport.h"
#include "client/foundation/StringIds.h"
#include "client/script/TableCatalog.h"
#include "client/script/statements/CommonVariables.h"
#include "client/script/statements/LockersMap.h"
#include "client/script/statements/MacroFolders.h"
#include "platform/Event.h"

namespace {

using namespace std::chrono_literals;

// Both pointers refer to string literals, so rows can be copied freely. The macro text is UTF-16,
// while the expected output is compared as a std::string.
struct RunCase {
    const char16_t* text;
    const char* output;
};

class MacroRuns : public ::testing::TestWithParam<RunCase> {};

// Each row gets a new console and an empty scope, so no variable or output carries over from one
// row to the next.
TEST_P(MacroRuns, PrintOnTheConsole) {
    CFakeConsole console;
    VARIABLE_SCOPE scope;
    EXPECT_EQ(CompileAndRun(GetParam().text, console, scope), GetParam().output);
}

// A colon at the end of a print holds back the line break, which is why loops such as "1 to 10
// step 3" give 14710 in one piece (1, 4, 7, 10, with 13 past the end). A loop whose start lies
// beyond its end, or whose step is 0, never enters its body. The fractional loop uses 0.25 because
// binary floating point holds it exactly, so the count reaches 1 without drift. In a case block
// only the first true branch runs, though "case 1" would match too.
INSTANTIATE_TEST_SUITE_P(
    Statements, MacroRuns,
    ::testing::Values(RunCase{u"x = 2\nprint x * 3", "6\r\n"}, RunCase{u"print \"a\":\nprint \"b\"", "ab\r\n"},
                      RunCase{u"print\ncrt 1", "\r\n1\r\n"}, RunCase{u"x = 1; y = x + 1; print y", "2\r\n"},
                      RunCase{u"a = 2\nif a > 1 then s = \"big\" else s = \"small\"\nprint s", "big\r\n"},
                      RunCase{u"a = 0\nif a > 1 then s = \"big\" else s = \"small\"\nprint s", "small\r\n"},
                      // print takes the rest of its line, an else included.
                      RunCase{u"a = 0\nif a then print \"then\" else print \"else\"\nprint \"end\"", "end\r\n"},
                      RunCase{u"a = 0\nif a then\nprint 1\nend else\nprint 2\nend\nprint 3", "2\r\n3\r\n"},
                      RunCase{u"a = 1\nif a then\nprint 1\nend else\nprint 2\nend\nprint 3", "1\r\n3\r\n"},
                      RunCase{u"a = 1\nif a\nthen\nprint 1\nend", "1\r\n"},
                      RunCase{u"a = 0\nif a then if 1 then print 1\nprint 2", "2\r\n"},
                      RunCase{u"i = 0\nloop\nwhile i < 3 do\nprint i:\ni = i + 1\nrepeat\nprint \".\"", "012.\r\n"},
                      RunCase{u"i = 0\nloop\ni = i + 1\nuntil i >= 3 do\nrepeat\nprint i", "3\r\n"},
                      RunCase{u"for i = 1 to 10 step 3\nprint i:\nnext i", "14710"},
                      RunCase{u"for i = 3 to 1 step -1\nprint i:\nnext i", "321"},
                      RunCase{u"for i = 1 to 0\nprint i\nnext i\nprint \"x\"", "x\r\n"},
                      RunCase{u"for i = 1 to 5 step 0\nprint i\nnext i", ""},
                      RunCase{u"for i = 0 to 1 step 0.25\nprint i\nnext i", "0\r\n0.25\r\n0.50\r\n0.75\r\n1\r\n"},
                      RunCase{u"for i = 1 to 10 until i > 3\nprint i:\nnext i", "123"},
                      RunCase{u"for i = 1 to 10 while i < 3\nprint i:\nnext i", "12"},
                      RunCase{u"for i = 1 to 5\nif i == 2 then continue\nif i == 4 then break\nprint i:\nnext i", "13"},
                      RunCase{u"for i = 1 to 2\nfor j = 1 to 2\nprint i : j:\nnext j\nnext i", "11122122"},
                      RunCase{u"a = 2\nbegin case\ncase a == 1\nprint \"one\"\ncase a == 2\nprint \"two\"\ncase "
                              u"1\nprint \"other\"\nend case",
                              "two\r\n"},
                      RunCase{u"a = 5\nbegin case\ncase a == 1\nprint \"one\"\ncase 1\nprint \"other\"\nend case",
                              "other\r\n"},
                      RunCase{u"dim m as map\nm[\"k\"] = 5\nprint m[\"k\"]", "5\r\n"},
                      RunCase{u"print 1\nstop\nprint 2", "1\r\n"}, RunCase{u"print 1\nreturn 5\nprint 2", "1\r\n"},
                      RunCase{u"cls\ncleol\ncleos\ntrace \"t\"\ntrace \"u\":\nprompt \"p\"",
                              "<cls><cleol><cleos><trace:t\r\n><trace:u><prompt:p>"},
                      RunCase{u"* comment\nrem another\nprint \"! kept\"", "! kept\r\n"},
                      RunCase{u"dim a as array\nconvert \"x y  z\" to a\nprint a", "x,y,z\r\n"},
                      RunCase{u"dim a as array\nconvert \"x;y,z\" to a using \";,\"\nprint a", "x,y,z\r\n"}));

// x already holds a number when convert runs, so there is no array to fill. Nothing was printed
// before, so the error mark opens the output.
TEST(MacroRun, ConvertIntoANonArrayIsARunError) {
    CFakeConsole console;
    VARIABLE_SCOPE scope;
    EXPECT_EQ(CompileAndRun(u"x = 1\nconvert \"a b\" to x", console, scope),
              " !" + StatementMessageText(STRID::ScriptBadCode).toStdString());
}

// The single prepared line goes to the first input, giving 42 * 2 = 84. The second input finds
// nothing left and takes its else branch.
TEST(MacroRun, ConsoleInputThenAndElse) {
    CFakeConsole console;
    console.inputs = {u"42"};
    VARIABLE_SCOPE scope;
    // An input without a closing colon adds a line break of its own, hence the "\r\n" before 84
    // and before none. The last one ends in a colon and adds nothing.
    EXPECT_EQ(CompileAndRun(u"input x, 1\nprint x * 2\ninput y, 1 for 5 else print \"none\"\nin k, 0:", console, scope),
              "\r\n84\r\n\r\nnone\r\n");
    EXPECT_EQ(console.modes, (std::vector<int32_t>{1, 1, 0}));
    // A timeout of -1 reaches the console when the macro gives no "for"; "for 5" arrives as 5.
    EXPECT_EQ(console.timeouts, (std::vector<int32_t>{-1, 5, -1}));
}

TEST(MacroRun, TclReadTakesTheConsoleText) {
    CFakeConsole console;
    console.screenText = u"screen";
    VARIABLE_SCOPE scope;
    EXPECT_EQ(CompileAndRun(u"tclread t\nprint t", console, scope), "screen\r\n");
}

// Variables that the caller put in the scope are written by the run itself, not as copies, so
// their values can be checked afterwards.
TEST(MacroRun, LoopVariableCountsInTheCallersVariable) {
    CFakeConsole console;
    VARIABLE_SCOPE scope;
    scope[u"i"] = S_VARIABLE(0.0f);
    scope[u"total"] = S_VARIABLE(0.0f);
    EXPECT_EQ(CompileAndRun(u"for i = 1 to 3\ntotal = total + i\nnext i\nlocal = 1", console, scope), "");
    // The loop adds 1 + 2 + 3 = 6, and the counter has to go past the limit to end the loop, which
    // leaves it at 4 rather than 3.
    EXPECT_EQ(scope[u"i"].GetNumber(), 4.0f);
    EXPECT_EQ(scope[u"total"].GetNumber(), 6.0f);
    EXPECT_EQ(scope.count(u"local"), 0u);  // variables the run creates stay in the run
}

// Arguments are matched to the parameters in order, so 4 and 2 give 4 * 10 + 2 = 42, which
// replaces the old text in the result.
TEST(MacroRun, FunctionRunGetsArgumentsAndReturnsAValue) {
    S_MACRO macro = MakeMacro(u"func test(a, b)\nreturn a * 10 + b");
    CTableCatalog tables;
    ASSERT_TRUE(macro.Compile(tables).isEmpty());
    CPlainContext context;
    VARIABLE_SCOPE scope;
    std::list<S_VARIABLE> args{S_VARIABLE(4.0f), S_VARIABLE(2.0f)};
    S_VARIABLE result(u"old");
    EXPECT_TRUE(macro.Run(nullptr, &context, scope, S_MACRO::kDefaultTableId, &args, &result).isEmpty());
    EXPECT_EQ(result.GetNumber(), 42.0f);

    // One argument for two parameters is refused. The result must not keep its earlier value then:
    // it comes back as the number 0, so a caller cannot mistake old data for a return value.
    std::list<S_VARIABLE> wrong{S_VARIABLE(1.0f)};
    S_VARIABLE none(u"old");
    EXPECT_EQ(macro.Run(nullptr, &context, scope, S_MACRO::kDefaultTableId, &wrong, &none),
              StatementMessageText(STRID::ScriptBadCode));
    EXPECT_TRUE(none.IsNumber());
    EXPECT_EQ(none.GetNumber(), 0.0f);
}

TEST(MacroRun, StopEventEndsAnEndlessLoop) {
    // The stop is set only once the loop has surely run: its first print says so.
    class CStartedConsole : public CFakeConsole {
    public:
        void Print(const std::u16string& text) override {
            CFakeConsole::Print(text);
            // The endless loop prints many times, but a promise can be set only once and a second
            // set_value would throw, so call_once lets just the first print through.
            std::call_once(m_once, [this] { started.set_value(); });
        }
        std::promise<void> started;

    private:
        std::once_flag m_once;
    } console;
    S_MACRO macro = MakeMacro(u"loop\nx = x + 1\nprint \".\"\nrepeat");
    CTableCatalog tables;
    ASSERT_TRUE(macro.Compile(tables).isEmpty());
    CPlainContext context;
    VARIABLE_SCOPE scope;
    scope[u"x"] = S_VARIABLE(0.0f);
    // The run finds its console as an object in the scope under the name "console", since Run has
    // no parameter for it.
    scope[u"console"] = S_VARIABLE(static_cast<IBasicAccess*>(&console));
    CEvent stop = CEvent::ManualReset();
    // The future is taken before the thread starts, so that the test and the run do not touch the
    // promise at the same time here.
    std::future<void> started = console.started.get_future();
    auto run = std::async(std::launch::async, [&] {
        return macro.Run(&stop, &context, scope, S_MACRO::kDefaultTableId, nullptr, nullptr);
    });
    ASSERT_EQ(started.wait_for(30s), std::future_status::ready);
    stop.Set();
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    // A stop is a normal end, not an error, so the message is empty. Taking the result also orders
    // the run's writes before the reading of x below.
    EXPECT_TRUE(run.get().isEmpty());
    EXPECT_GT(scope[u"x"].GetNumber(), 0.0f);
}

// With the event already set, not even the first statement may run, so x keeps 0 instead of
// becoming 1.
TEST(MacroRun, StopEventSetBeforehandRunsNothing) {
    S_MACRO macro = MakeMacro(u"x = 1");
    CTableCatalog tables;
    ASSERT_TRUE(macro.Compile(tables).isEmpty());
    CPlainContext context;
    VARIABLE_SCOPE scope;
    scope[u"x"] = S_VARIABLE(0.0f);
    CEvent stop = CEvent::ManualReset();
    stop.Set();
    EXPECT_TRUE(macro.Run(&stop, &context, scope, 0, nullptr, nullptr).isEmpty());
    EXPECT_EQ(scope[u"x"].GetNumber(), 0.0f);
}

// Run has to check the code it is given, since these rows never went through Compile. Each one
// breaks a different rule, for example a name index of 5 with one name in the table, and all must
// end with the same message instead of reading out of range.
TEST(MacroRun, DamagedCodeEndsTheRunWithAnError) {
    struct Case {
        const char* what;
        std::vector<uint16_t> code;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {"unknown opcode", {99}, {}},
        {"instruction cut short", {3, 0}, {}},
        {"name outside the table", {2, 5, 0}, {u"x"}},
        {"expression outside the list", {22, 7}, {}},
        {"next without its for", {7, 0}, {}},
        {"dim of an unknown type", {18, 0, 60}, {u"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S_MACRO macro;
        // These flags mark the hand-filled code as compiled and current.
        macro.m_compiled = 1;
        macro.m_needsCompile = 0;
        macro.m_code = c.code;
        macro.m_names = c.names;
        CPlainContext context;
        VARIABLE_SCOPE scope;
        EXPECT_EQ(macro.Run(nullptr, &context, scope, 0, nullptr, nullptr), StatementMessageText(STRID::ScriptBadCode));
    }
}

// A target left at 0xFFFF is not treated as damaged code: the run ends with an empty message,
// unlike the rows of the test above.
TEST(MacroRun, UnsetTargetEndsTheRunNormally) {
    S_MACRO macro;
    macro.m_compiled = 1;
    macro.m_code = {11, 0xFFFF, 35};
    CPlainContext context;
    VARIABLE_SCOPE scope;
    EXPECT_TRUE(macro.Run(nullptr, &context, scope, 0, nullptr, nullptr).isEmpty());
}

// A list of entries "n" = 1, 2, 3 for readnext and readprev.
class CFakeList : public IListAccess {
public:
    // False has two meanings, told apart by the error text: with a text the reading failed, and
    // without one the list is at its end. The target must already be a map, because the entry is
    // written into it in place.
    bool ReadNext(S_VARIABLE& variable, QString& error) override {
        if (variable.Target().Kind() != VK_MAP) {
            error = QStringLiteral("not a map");
            return false;
        }
        // Calls give 1, 2, 3; the fourth raises the position to 4, sets it back to 0 and reports
        // the end, so a further call starts again at 1.
        if (++m_at > 3) {
            m_at = 0;
            return false;
        }
        variable.Target().GetPairs()[u"n"] = QString::number(m_at).toStdU16String();
        return true;
    }
    bool ReadPrev(S_VARIABLE& variable, QString& error) override {
        m_at = m_at <= 1 ? 4 : m_at;
        --m_at;
        return ReadNext(variable, error) && (--m_at, true);
    }

private:
    int m_at = 0;
};

// The end of the list takes the else branch, whose break is the only way out of the loop. The
// colon after the print joins the entries to 123.
TEST(MacroRun, ReadNextWalksAList) {
    CFakeConsole console;
    CFakeList list;
    VARIABLE_SCOPE scope;
    scope[u"l"] = S_VARIABLE(static_cast<IBasicAccess*>(&list));
    EXPECT_EQ(
        CompileAndRun(u"dim r as map\nloop\nreadnext r from l\nelse break\nprint r[\"n\"]:\nrepeat", console, scope),
        "123");
}

// Two different failures: a name with no list behind it is reported by the run with that name in
// the message, while a target that is no map is reported by the list, whose own text is passed on
// unchanged.
TEST(MacroRun, ReadErrors) {
    CFakeConsole console;
    CFakeList list;
    VARIABLE_SCOPE scope;
    scope[u"l"] = S_VARIABLE(static_cast<IBasicAccess*>(&list));
    EXPECT_EQ(CompileAndRun(u"readnext r from nolist then print 1", console, scope),
              " !" + StatementMessageText(STRID::ScriptNoList, {QStringLiteral("nolist")}).toStdString());
    CFakeConsole second;
    // The error ends the run right after the jump.
    EXPECT_EQ(CompileAndRun(u"r = 1\nreadnext r from l else crt 2", second, scope), " !not a map");
}

// Without a table, select takes the list that the scope holds for the console, and fails if there
// is none.
TEST(MacroRun, SelectWithoutTableNeedsTheConsoleList) {
    CFakeConsole console;
    VARIABLE_SCOPE scope;
    EXPECT_EQ(CompileAndRun(u"select * to r", console, scope),
              " !" + StatementMessageText(STRID::ScriptNoConsoleList).toStdString());

    CFakeList list;
    VARIABLE_SCOPE withList;
    // The name starts with the character of code 1 and must match exactly for select to find the
    // list. After that r stands for the list, and the first readnext from it delivers n = 1.
    withList[std::u16string(1, char16_t(1)) + u"current_console_list"] = S_VARIABLE(static_cast<IBasicAccess*>(&list));
    CFakeConsole second;
    EXPECT_EQ(CompileAndRun(u"select * to r\ndim e as map\nreadnext e from r then print e[\"n\"]", second, withList),
              "1\r\n");
}

// Only the subfolder "data" is open to macros. The temporary folder around it is not, so a test
// can put a file beside "data" to have one that is out of reach.
class MacroFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkdir(QStringLiteral("data"));
        CMacroFolders::SetFolders({m_dir.filePath(QStringLiteral("data"))});
    }
    // The folder list is static and would outlive the test, still naming a temporary folder that
    // is deleted with the fixture.
    void TearDown() override { CMacroFolders::SetFolders({}); }
    QString Data(const QString& name) const { return m_dir.filePath(QStringLiteral("data/") + name); }
    // A file that cannot be opened reads as empty, so a test that cares whether a file exists has
    // to ask for that separately. Opening without text mode keeps the line ends as they are on
    // disk.
    QByteArray Read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
};

// While a file is open for writing, print goes there and crt still goes to the console. Opening
// "as new" starts the file, and opening "as output" later adds to it: "b" was left without a line
// end, so "c" lands on the same line and gives "bc". Lines in the file end in "\n", those on the
// console in "\r\n".
TEST_F(MacroFiles, PrintGoesToTheOpenFileAndCrtToTheConsole) {
    CFakeConsole console;
    VARIABLE_SCOPE scope;
    EXPECT_EQ(CompileAndRun(u"open \"out.txt\" as new\nprint \"a\"\nprint \"b\":\ncrt \"shown\"\nclose new\n"
                            u"open \"out.txt\" as output\nprint \"c\"\nclose output",
                            console, scope),
              "shown\r\n");
    EXPECT_EQ(Read(Data(QStringLiteral("out.txt"))), QByteArray("a\nbc\n"));
}

TEST_F(MacroFiles, InputReadsLinesUntilTheEnd) {
    QFile f(Data(QStringLiteral("in.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text mixes both kinds of line end and leaves the last line without one; all three lines
    // must come out whole and without a stray "\r".
    f.write("one\r\ntwo\nthree");
    f.close();
    CFakeConsole console;
    VARIABLE_SCOPE scope;
    // With a file open for input, input reads from it rather than from the console, which has no
    // prepared lines here. The fourth reading finds the end of the file and leaves the loop
    // through else.
    EXPECT_EQ(CompileAndRun(u"open \"in.txt\" as input then crt \"open\"\nloop\ninput l, 1 else break\ncrt l\nrepeat\n"
                            u"crt \"done\"",
                            console, scope),
              "open\r\none\r\ntwo\r\nthree\r\ndone\r\n");
}

// Without an else branch a failed open shows its error and the macro goes on; with one, the macro
// handles the failure by setting r to "no".
TEST_F(MacroFiles, OpenFailuresShowTheErrorOrTakeElse) {
    CFakeConsole console;
    VARIABLE_SCOPE scope;
    const std::string out = CompileAndRun(
        u"open \"missing.txt\" as input\ncrt \"went on\"\n"
        u"open \"missing.txt\" as input then r = \"yes\" else r = \"no\"\ncrt r",
        console, scope);
    EXPECT_NE(out.find("\r\nwent on\r\nno\r\n"), std::string::npos) << out;
    EXPECT_GT(out.find("\r\nwent on"), 0u);  // the file error came first
}

// Covers three ways to name a file beyond "data": a path through the parent folder, a link inside
// "data" that points out of it, and an absolute path. Reading and writing are tried for the first
// two, since a check on the text of the path alone would let the link through.
TEST_F(MacroFiles, FilesOutsideTheFoldersAreRefused) {
    QFile outside(m_dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("secret.txt")), Data(QStringLiteral("link.txt"))));
    const char16_t* names[] = {u"../secret.txt", u"link.txt"};
    for (const char16_t* name : names) {
        SCOPED_TRACE(QString::fromStdU16String(name).toStdString());
        CFakeConsole console;
        VARIABLE_SCOPE scope;
        scope[u"name"] = S_VARIABLE(std::u16string(name));
        EXPECT_EQ(CompileAndRun(u"open name as input then r = \"read\" else r = \"refused\"\ncrt r\n"
                                u"open name as new then r = \"written\" else r = \"refused\"\ncrt r",
                                console, scope),
                  "refused\r\nrefused\r\n");
    }
    CFakeConsole absolute;
    VARIABLE_SCOPE scope;
    scope[u"name"] = S_VARIABLE(m_dir.filePath(QStringLiteral("other.txt")).toStdU16String());
    EXPECT_EQ(CompileAndRun(u"open name as new then r = \"written\" else r = \"refused\"\ncrt r", absolute, scope),
              "refused\r\n");
    // The refusal has to come before the file is opened, or "as new" would have created this file
    // and emptied the other one, whose content is checked next.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("other.txt"))));
    EXPECT_EQ(Read(m_dir.filePath(QStringLiteral("secret.txt"))), QByteArray("secret"));
}

// An empty folder list permits nothing, rather than everything.
TEST_F(MacroFiles, WithoutConfiguredFoldersEveryFileIsRefused) {
    CMacroFolders::SetFolders({});
    QString path;
    EXPECT_FALSE(CMacroFolders::Resolve(QStringLiteral("out.txt"), path));
    // The first folder does not exist and must not stop the search from reaching the second.
    // Neither "sub" nor "out.txt" exists either: the path is cleaned to "out.txt" inside "data",
    // so a file yet to be created can be resolved.
    CMacroFolders::SetFolders({m_dir.filePath(QStringLiteral("missing")), m_dir.filePath(QStringLiteral("data"))});
    ASSERT_TRUE(CMacroFolders::Resolve(QStringLiteral("sub/../out.txt"), path));
    EXPECT_EQ(path, QFileInfo(Data(QStringLiteral("out.txt"))).absoluteFilePath());
    EXPECT_FALSE(CMacroFolders::Resolve(QString(), path));
    EXPECT_FALSE(CMacroFolders::Resolve(QStringLiteral("."), path));  // the folder itself is no file
}

TEST(MacroCommon, GroupsAreSharedBetweenRunsAndBetweenGames) {
    CCommonVariables application, documentA, documentB;
    // Each scope pairs one document's own variables with the one application object that all of
    // them share.
    auto scopeFor = [&](CCommonVariables& document) {
        VARIABLE_SCOPE scope;
        scope[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(&document)));
        scope[u"application"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(&application)));
        return scope;
    };
    CFakeConsole c1, c2, c3;
    VARIABLE_SCOPE s1 = scopeFor(documentA), s2 = scopeFor(documentA), s3 = scopeFor(documentB);
    EXPECT_EQ(CompileAndRun(u"common \"g\" x\ncommon \"_all\" y\nx = 5\ny = 7", c1, s1), "");
    EXPECT_EQ(CompileAndRun(u"common \"g\" x\ncommon \"_all\" y\nprint x : \"|\" : y", c2, s2), "5|7\r\n");
    // The third run uses another document, so its group "g" is new and x is 0, while "_all" comes
    // from the shared application object and still holds the 7 written by the first run.
    EXPECT_EQ(CompileAndRun(u"common \"g\" x\ncommon \"_all\" y\nprint x : \"|\" : y", c3, s3), "0|7\r\n");
    CFakeConsole c4;
    VARIABLE_SCOPE s4 = scopeFor(documentA);
    EXPECT_EQ(CompileAndRun(u"common \"\" x", c4, s4),
              " !" + StatementMessageText(STRID::ScriptCommonEmpty).toStdString());
}

// Both runs wait at their input until the other has taken its first group.
TEST(MacroCommon, RunsTakingGroupsInOppositeOrderEndWithARunErrorInsteadOfHanging) {
    CCommonVariables document;
    std::mutex mutex;
    std::condition_variable arrived;
    int atBarrier = 0;
    // The second run to arrive raises the count to 2, finds the condition true and does not sleep;
    // its notify wakes the first. The limit of 5 seconds keeps a run from waiting forever if the
    // other never arrives.
    auto barrier = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++atBarrier;
        arrived.notify_all();
        arrived.wait_for(lock, 5s, [&] { return atBarrier >= 2; });
    };
    auto run = [&](const std::u16string& text) {
        CFakeConsole console;
        console.inputs = {u"go"};
        console.onInput = barrier;
        VARIABLE_SCOPE scope;
        scope[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(&document)));
        return CompileAndRun(text, console, scope);
    };
    // After the barrier the first run holds "one" and asks for "two", while the second holds "two"
    // and asks for "one", so neither could go on by waiting. The colon after each input keeps its
    // line break out of the compared output.
    auto a = std::async(std::launch::async, run, u"common \"one\" a\ninput x, 1:\ncommon \"two\" b\nprint \"A\":");
    auto b = std::async(std::launch::async, run, u"common \"two\" b\ninput x, 1:\ncommon \"one\" a\nprint \"B\":");
    ASSERT_EQ(a.wait_for(20s), std::future_status::ready);
    ASSERT_EQ(b.wait_for(20s), std::future_status::ready);
    const std::string ra = a.get(), rb = b.get();
    // The message names the group that was asked for, not the one held, so a refused first run
    // reports "two". Timing decides which run is refused, so both outcomes are accepted.
    const std::string refusedA = " !" + QString::fromLatin1(StatementError::kLockDeadlock).arg("two").toStdString();
    const std::string refusedB = " !" + QString::fromLatin1(StatementError::kLockDeadlock).arg("one").toStdString();
    // One run is refused; the other finishes once the refused one has released its group.
    EXPECT_TRUE((ra == refusedA && rb == "B") || (ra == "A" && rb == refusedB)) << ra << " / " << rb;
}

TEST(MacroCommon, SecondRunWaitsForTheGroupUntilTheFirstEnds) {
    CCommonVariables document;
    std::promise<void> firstInside;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    auto scope = [&] {
        VARIABLE_SCOPE s;
        s[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(&document)));
        return s;
    };
    auto first = std::async(std::launch::async, [&] {
        CFakeConsole console;
        console.inputs = {u"go"};
        // This is called on the first run's thread, in the middle of its macro and with group "g"
        // already taken, so it holds the run there until the test releases it. The macro has one
        // input, so the promise is set once.
        console.onInput = [&] {
            firstInside.set_value();
            releaseFuture.wait();
        };
        VARIABLE_SCOPE s = scope();
        return CompileAndRun(u"common \"g\" n\nn = 1\ninput x, 1:\nn = n + 1", console, s);
    });
    // The second run may start only when the first surely holds the group; otherwise it could take
    // the group first and print 0.
    firstInside.get_future().wait();
    auto second = std::async(std::launch::async, [&] {
        CFakeConsole console;
        VARIABLE_SCOPE s = scope();
        return CompileAndRun(u"common \"g\" n\nprint n", console, s);
    });
    // Still not finished after 100 ms means that the second run is waiting. Had it read the group
    // at once, it would have seen 1; after the release the first run adds 1 and ends, and the
    // second prints 2.
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(first.get(), "");
    EXPECT_EQ(second.get(), "2\r\n");
}

TEST(MacroCommon, StopEventEndsAWaitForAGroupWithoutAnError) {
    CCommonVariables document;
    CLockersMap holder;  // another run holds the group
    // The holder keeps the group until the end of the test, so only the stop event can end the
    // wait below.
    ASSERT_EQ(holder.Acquire(u"g", &document), ELockWait::Locked);
    CEvent stop = CEvent::ManualReset();
    auto waiting = std::async(std::launch::async, [&] {
        CFakeConsole console;
        VARIABLE_SCOPE scope;
        scope[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(&document)));
        return CompileAndRun(u"common \"g\" x\nprint \"got it\"", console, scope, &stop);
    });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    stop.Set();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    // The empty text shows two things: the print after the wait did not run, and no error was
    // reported.
    EXPECT_EQ(waiting.get(), "");
}

// Runs on a script thread write a group through their references (a hot key's
// script, a console) while the windows' thread reads it again and again, as a
// window or the console's listing does: every reading sees whole values, and a
// ThreadSanitizer build sees no access of the two threads unordered.
TEST(MacroCommon, AGroupWrittenByRunsOnAThreadIsReadWholeOnAnother) {
    CCommonVariables document;
    constexpr int kRuns = 20;
    std::atomic<bool> done{false};
    std::thread runs([&] {
        for (int r = 0; r < kRuns; ++r) {
            CFakeConsole console;
            VARIABLE_SCOPE scope;
            scope[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(&document)));
            EXPECT_EQ(
                CompileAndRun(
                    u"common \"hotkey\" hits\ncommon \"hotkey\" name\nfor i = 1 to 200\nhits = i\nname = \"run \" : i\n"
                    u"next i",
                    console, scope),
                "");
        }
        done = true;
    });
    int reads = 0;
    // The second condition guarantees at least one reading even if all the runs have finished
    // before this loop begins.
    while (!done || reads == 0) {
        VARIABLE_SCOPE group;
        document.GetGroup(u"hotkey", group);
        for (auto& [name, value] : group) {
            S_VARIABLE copy = value;
            const std::u16string text = copy.Target().GetString();
            // Before the first run's writes a new variable is the number 0.
            EXPECT_TRUE(name == u"hits" ? !text.empty() : text == u"0" || text.rfind(u"run ", 0) == 0)
                << QString::fromStdU16String(name + u"=" + text).toStdString();
        }
        // The listing of groups is called as well, so that it too runs against the writing thread.
        std::vector<std::u16string> seen;
        document.EnumCommon([](const std::u16string& group, const VARIABLE_SCOPE& values,
                               std::vector<std::u16string>& list) { list.push_back(group); },
                            seen);
        ++reads;
    }
    // After the join no run is left that could write, so the last value is certain: every run ends
    // its loop with hits = 200.
    runs.join();
    VARIABLE_SCOPE last;
    document.GetGroup(u"hotkey", last);
    EXPECT_EQ(last[u"hits"].Target().GetNumber(), 200.0f);
}

// The macro binds x to the group once and then adds to it 2000 times while the other thread keeps
// removing the group. Reaching exactly 2000 shows that the run goes on with the variable it was
// given, and that removal neither resets nor destroys it under the run.
TEST(MacroCommon, GroupsRemovedOrClearedDuringARunStayUsableByIt) {
    CCommonVariables document;
    std::atomic<bool> done{false};
    std::thread clearing([&] {
        while (!done) {
            document.Remove(u"g");
            document.Clear();
            std::this_thread::yield();
        }
    });
    CFakeConsole console;
    VARIABLE_SCOPE scope;
    scope[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(&document)));
    EXPECT_EQ(CompileAndRun(u"common \"g\" x\nfor i = 1 to 2000\nx = x + 1\nnext i\nprint x", console, scope),
              "2000\r\n");
    // Set only after the macro has ended, so that the clearing goes on for the whole run; the
    // thread must be joined before document goes out of scope.
    done = true;
    clearing.join();
}

}  // namespace

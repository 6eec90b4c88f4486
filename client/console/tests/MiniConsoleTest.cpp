// Mini consoles: real macro runs on their own threads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>

#include "client/console/MiniConsole.h"
#include "client/console/tests/ConsoleTestSupport.h"

namespace {

// The macros, tables and context are passed to the consoles, so they live in the fixture and
// outlast a console made inside a test.
class MiniConsoleTest : public ::testing::Test, public WithCoreTestApp {
protected:
    static AUTO::CSmartPtr<CSimulatorsOptimizationContext> Request() {
        AUTO::CSmartPtr<CSimulatorsOptimizationContext> request;
        request.Attach(new CSimulatorsOptimizationContext);
        // Indexing creates the entry for side 3. The callbacks look for it to tell that the
        // request they get back is this one.
        request->sides[3];
        return request;
    }
    // Runs the function on a request; the results handed back.
    std::vector<bool> RunRequest(const std::u16string& name) {
        // Filled by the callback on the run's thread and read after WaitForEnd, so it has no lock.
        // It is declared before the console, which is therefore destroyed first and cannot call
        // back into a dead vector.
        std::vector<bool> results;
        CMiniConsole mini(context, macros.Map(), tables, Request(), name,
                          [&](const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& r, bool restart) {
                              EXPECT_EQ(r->sides.count(3), 1u);
                              results.push_back(restart);
                          });
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(mini.WaitForEnd(10000));
        EXPECT_FALSE(mini.IsRunning());
        return results;
    }

    CTestMacros macros;
    CTableCatalog tables;
    S_SCRIPTCONTEXT context;
};

}  // namespace

TEST_F(MiniConsoleTest, BatchResultsFollowTheSignOfTheFunction) {
    macros.Add(u"up", u"func up(ctx)\nreturn 2");
    macros.Add(u"down", u"func down(ctx)\nreturn -1");
    macros.Add(u"zero", u"func zero(ctx)\nreturn 0");
    macros.Add(u"bad", u"func bad(ctx)\nif then");
    macros.Add(u"aproc", u"proc aproc\nprint 1");
    // A positive answer, here 2, becomes true and a negative one false. Asking for UP also shows
    // that the name is found whatever its case.
    EXPECT_EQ(RunRequest(u"UP"), std::vector<bool>{true});
    EXPECT_EQ(RunRequest(u"down"), std::vector<bool>{false});
    // Zero hands back nothing at all, which differs from false. The same holds for a text that
    // does not compile, a proc, which returns no value, and an unknown name.
    EXPECT_TRUE(RunRequest(u"zero").empty());
    EXPECT_TRUE(RunRequest(u"bad").empty());
    EXPECT_TRUE(RunRequest(u"aproc").empty());
    EXPECT_TRUE(RunRequest(u"missing").empty());
}

TEST_F(MiniConsoleTest, OutputIsDroppedAndInputFailsAtOnce) {
    // Prints, clears and asks; the answer tells whether input failed, how
    // wide the console is and what its text is.
    macros.Add(u"probe", u"func probe(ctx)\nprint \"hello\"\ncls\ninput a, 5 for 60 else return -1\nreturn 1");
    macros.Add(u"size", u"func size(ctx)\nif getconsolewidth() + getconsoleheight() == 0 then return 1\nreturn -1");
    macros.Add(u"text", u"func text(ctx)\ntclread t\nif t == \"text\" then return 1\nreturn -1");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunRequest(u"probe"), std::vector<bool>{false});
    // A bound on the time shows that the input did not sit waiting for an answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(RunRequest(u"size"), std::vector<bool>{true});
    EXPECT_EQ(RunRequest(u"text"), std::vector<bool>{true});
}

TEST_F(MiniConsoleTest, DestroyingStopsARunningMacro) {
    macros.Add(u"spin", u"proc spin\nloop\nx = x + 1\nrepeat");
    auto mini = std::make_unique<CMiniConsole>(context, macros.Map(), tables, u"spin");
    // The loop has no exit, so the wait has to run out and report false.
    EXPECT_FALSE(mini->WaitForEnd(100));
    EXPECT_TRUE(mini->IsRunning());
    mini.reset();  // returns once the macro has seen its break event
    // Getting here is the test: a destructor that could not stop the macro would hang above.
    SUCCEED();
}

// The result is handed over on the run's own thread: the run ends while the
// user-interface thread handles no events at all.
TEST_F(MiniConsoleTest, ResultIsHandedOverWithoutWaitingForTheUserInterface) {
    macros.Add(u"up", u"func up(ctx)\nreturn 1");
    // Written on the run's thread and read on the test's, hence atomic.
    std::atomic<QThread*> thread{nullptr};
    CMiniConsole mini(context, macros.Map(), tables, Request(), u"up",
                      [&](const AUTO::CSmartPtr<CSimulatorsOptimizationContext>&, bool restart) {
                          EXPECT_TRUE(restart);
                          thread = QThread::currentThread();
                      });
    // This blocks the application's thread without handling events. A result posted to that thread
    // could not arrive, and the pointer would still be null afterwards.
    ASSERT_TRUE(mini.WaitForEnd(10000));
    EXPECT_NE(thread.load(), nullptr);
    EXPECT_NE(thread.load(), QCoreApplication::instance()->thread());
}

TEST_F(MiniConsoleTest, DocumentHookRunsMacrosAndScriptTexts) {
    macros.Add(u"hk", u"proc hk\nprint 1");
    VARIABLE_SCOPE scope;
    MACRO_MAP* map = &macros.Map();
    // The list is built first, so all three consoles are started before the first wait: a macro by
    // name with an argument, a script text, and a text that does not compile. Even the last must
    // come to an end.
    for (auto run : {StartMiniConsole(map, &tables, scope, u"hk", u"arg", {}),
                     StartMiniConsole(map, &tables, scope, {}, {}, u"x = 1\nprint x"),
                     StartMiniConsole(map, &tables, scope, {}, {}, u"if then")}) {
        ASSERT_TRUE(run);
        ASSERT_TRUE(WaitUntil([&] { return !run->IsRunning(); }));
    }
    // With neither a macro name nor a text there is nothing to run, and the answer is null.
    EXPECT_EQ(StartMiniConsole(map, &tables, scope, {}, {}, {}), nullptr);
}

// The document's hook starts a batch function with its request; Stop ends a
// run that would never end by itself.
TEST_F(MiniConsoleTest, DocumentHookRunsBatchFunctionsAndStopEndsARun) {
    macros.Add(u"up", u"func up(ctx)\nreturn 1");
    macros.Add(u"spin", u"func spin(ctx)\nloop\nx = x + 1\nrepeat\nreturn 1");
    VARIABLE_SCOPE scope;
    std::atomic<int> answers{0};
    // Holds references to locals of the test, so answers is declared before the runs that use it.
    auto done = [&](const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& r, bool restart) {
        EXPECT_EQ(r->sides.count(3), 1u);
        EXPECT_TRUE(restart);
        ++answers;
    };
    auto run = StartMiniConsole(&macros.Map(), &tables, scope, u"up", {}, {}, Request(), done);
    ASSERT_TRUE(run);
    ASSERT_TRUE(WaitUntil([&] { return !run->IsRunning(); }));
    EXPECT_EQ(answers.load(), 1);

    auto endless = StartMiniConsole(&macros.Map(), &tables, scope, u"spin", {}, {}, Request(), done);
    ASSERT_TRUE(endless);
    // Gives the macro time to end, so that finding it still running means something.
    QThread::msleep(100);
    EXPECT_TRUE(endless->IsRunning());
    endless->Stop();  // returns once the macro has seen its break
    EXPECT_FALSE(endless->IsRunning());
    // The stopped run never got to its return, so it handed back nothing and the count stays at
    // the one from up.
    EXPECT_EQ(answers.load(), 1);
}

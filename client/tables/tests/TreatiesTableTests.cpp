// The treaties table over a real game document: the row of a treaty in each
// state, which commands the marked treaties allow, the life of a treaty from
// new to signed to broken (or closed), deleting after one question, and the
// treaty form's opening values and checks.
#include <gtest/gtest.h>

#include <QDateTime>

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/sections/TreatiesTable.h"
#include "client/tables/tests/RoutesTestSupport.h"

using namespace tablestest;

namespace {

using T = CTreatiesTable;

// A sample treaty with all three times filled whatever the state, so a test can see which of them
// a state shows or a command replaces. The times are far in the past, so a time from the current
// clock is plainly greater.
S_TREATY Treaty(int state, const std::u16string& to = u"Krell") {
    S_TREATY t;
    t.fromTurn = 7;
    t.turn = 12;
    t.fromRace = u"Zorgons";
    t.toRace = to;
    t.text = u"No ships at Outpost";
    t.created = 1000000;
    t.signedAt = 2000000;
    t.closed = 3000000;
    t.state = state;
    return t;
}

// The signing time appears from state 2 on and the end time from state 3. A state outside 1 to 4
// reads "unknown" and shows no time, although the sample treaty has all three set.
TEST(TreatyRows, EachStateShowsItsTextAndTimes) {
    CTableCatalog catalog;
    T::InstallDefaultColumns(catalog);
    const CTableHeader h = catalog.Header(T::kTableId);
    struct Case {
        int state;
        const char* text;
        int64_t created, signedAt, ended;  // -1: an empty text cell
    } cases[] = {
        {1, "new", 1000000, -1, -1},
        {2, "signed", 1000000, 2000000, -1},
        {3, "broken", 1000000, 2000000, 3000000},
        {4, "closed", 1000000, 2000000, 3000000},
        {0, "unknown", -1, -1, -1},
        {7, "unknown", -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        S_TREATY t = Treaty(c.state);
        // The digest serves as the treaty's id in the row. This value is above 0x7FFFFFFF, so it
        // also shows that the id survives as an unsigned number.
        t.digest = 0xABCD1234u;
        CTableItem row;
        T::FillTreatyRow(t, row, h);
        EXPECT_EQ(T::TreatyId(row), 0xABCD1234u);
        EXPECT_EQ(row.slot, 0);
        auto cell = [&](int id) -> const S_TABLECELL& { return row.m_cells[size_t(h.GetCellIndex(id))]; };
        EXPECT_EQ(cell(T::kStateColumn).m_text, QString::fromLatin1(c.text).toStdU16String());
        EXPECT_EQ(cell(T::kFirstTurnColumn).m_int, 7);
        EXPECT_EQ(cell(T::kLastTurnColumn).m_int, 12);
        EXPECT_EQ(cell(T::kFirstRaceColumn).m_text, u"Zorgons");
        EXPECT_EQ(cell(T::kSecondRaceColumn).m_text, u"Krell");
        EXPECT_EQ(cell(T::kTextColumn).m_text, u"No ships at Outpost");
        const std::pair<int, int64_t> times[] = {
            {T::kCreatedColumn, c.created}, {T::kSignedColumn, c.signedAt}, {T::kEndedColumn, c.ended}};
        for (auto [id, expected] : times) {
            if (expected < 0) {
                EXPECT_EQ(cell(id).m_kind, S_TABLECELL::CK_EMPTY) << id;
            } else {
                EXPECT_EQ(cell(id).m_kind, S_TABLECELL::CK_DATETIME) << id;
                EXPECT_EQ(cell(id).m_time, expected) << id;
            }
        }
    }
    // Columns the set does not hold are skipped.
    CTableHeader small;
    small.SetColumn(0, S_BUILTINCOLUMN{T::kStateColumn, 0, 0, 0, 0, 0, 50});
    CTableItem row;
    T::FillTreatyRow(Treaty(2), row, small);
    ASSERT_EQ(row.m_cells.size(), 1u);
    EXPECT_EQ(row.m_cells[0].m_text, u"signed");
}

// New needs no marks, Delete at least one and Edit exactly one. Sign needs every marked treaty to
// be new, Break every one to be signed. Close is refused by a broken or closed treaty in the
// marking, while a lost one, state 0, does not block it: {1, 0} may be closed but not signed.
TEST(TreatyCommands, MenuEnablingFollowsTheMarkedStates) {
    struct Case {
        std::vector<int> states;
        bool newOk, deleteOk, signOk, breakOk, closeOk, editOk;
    } cases[] = {
        {{}, true, false, false, false, false, false},   {{1}, true, true, true, false, true, true},
        {{2}, true, true, false, true, true, true},      {{3}, true, true, false, false, false, true},
        {{4}, true, true, false, false, false, true},    {{1, 1}, true, true, true, false, true, false},
        {{1, 2}, true, true, false, false, true, false},  // a mixed marking cannot be signed
        {{2, 2}, true, true, false, true, true, false},  {{2, 3}, true, true, false, false, false, false},
        {{1, 0}, true, true, false, false, true, false},  // 0: an id the document lost
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.states));
        EXPECT_EQ(T::IsEnabled(T::kNew, c.states), c.newOk);
        EXPECT_EQ(T::IsEnabled(T::kDelete, c.states), c.deleteOk);
        EXPECT_EQ(T::IsEnabled(T::kSign, c.states), c.signOk);
        EXPECT_EQ(T::IsEnabled(T::kBreak, c.states), c.breakOk);
        EXPECT_EQ(T::IsEnabled(T::kClose, c.states), c.closeOk);
        EXPECT_EQ(T::IsEnabled(T::kEdit, c.states), c.editOk);
    }
}

// Runs the commands straight on the document, with callbacks in place of the question box and the
// dialog. Each call of Rows fills the table again, so its rows reflect the treaties at that
// moment.
class TreatiesTableTest : public ReportDocumentTest {
protected:
    void SetUp() override {
        ReportDocumentTest::SetUp();
        T::InstallDefaultColumns(catalog);
        CStringTable::Set(T::kDeleteQuestion, QStringLiteral("Delete %d treaties?"));
        // Cleared after the setup, so that IsModified in a test tells of the test's own command.
        doc->SetModifiedFlag(false);
        // The second argument is called when a command wants the table filled again; the counter
        // shows how often.
        commands = std::make_unique<CTreatiesTable>(*doc, [this] { ++refills; });
    }
    void TearDown() override {
        // The commands object works on *doc, so it goes before the base class tears down.
        commands.reset();
        ReportDocumentTest::TearDown();
    }
    TableRows Rows() { return Fill(T::kTableId, T::FillRoutine(doc.get()))->rows; }
    // Gives the rows of these ids in table order, whatever the order of ids. An id without a row
    // is left out silently, so a shorter list can result.
    TableRows RowsOf(std::initializer_list<uint32_t> ids) {
        TableRows out;
        for (const TableRow& r : Rows())
            for (uint32_t id : ids)
                if (T::TreatyId(*r) == id) out.push_back(r);
        return out;
    }
    // For an id the document does not hold, Get returns an empty treaty, so this gives 0.
    int State(uint32_t id) { return doc->Treaties().Get(id).state; }
    // An editor that takes the form's values with the given changes.
    // wasEdit: set to whether the form the command opened edits a treaty
    // (the form lives only during the command: nothing may keep a pointer to it).
    static T::Editor Accepting(std::function<void(CTreatyForm::S_FIELDS&)> change = {}, bool* wasEdit = nullptr) {
        // change is captured by value and may be empty, in which case the form's own values are
        // accepted. The result of Accept becomes the dialog's answer, so values out of range count
        // as a dialog that was not taken.
        return [change, wasEdit](CTreatyForm& form) {
            if (wasEdit) *wasEdit = form.IsEdit();
            CTreatyForm::S_FIELDS f = form.Fields();
            if (change) change(f);
            QString error;
            return form.Accept(f, QDateTime::currentSecsSinceEpoch(), error);
        };
    }

    int refills = 0;
    std::unique_ptr<CTreatiesTable> commands;
};

TEST_F(TreatiesTableTest, ANewTreatyIsSignedThenBroken) {
    const int64_t before = QDateTime::currentSecsSinceEpoch();
    // Just the partner and the text are typed in; turns 7 and 12 and the first race checked below
    // are the form's opening values.
    ASSERT_TRUE(commands->Execute(T::kNew, {}, {}, Accepting([](CTreatyForm::S_FIELDS& f) {
                                      f.party2 = QStringLiteral("Krell");
                                      f.text = QStringLiteral("Peace on the rim");
                                  })));
    EXPECT_TRUE(doc->IsModified());
    TableRows rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const uint32_t id = T::TreatyId(*rows[0]);
    S_TREATY t = doc->Treaties().Get(id);
    EXPECT_EQ(t.state, 1);
    EXPECT_EQ(t.fromTurn, 7);
    EXPECT_EQ(t.turn, 12);
    EXPECT_EQ(t.fromRace, u"Zorgons");
    EXPECT_EQ(t.toRace, u"Krell");
    EXPECT_EQ(t.text, u"Peace on the rim");
    EXPECT_GE(t.created, before);
    EXPECT_EQ(Cell(T::kTableId, rows[0], T::kStateColumn), QStringLiteral("new"));

    // Breaking a new treaty is not offered; signing is.
    EXPECT_FALSE(commands->Execute(T::kBreak, rows, {}, {}));
    EXPECT_EQ(State(id), 1);
    ASSERT_TRUE(commands->Execute(T::kSign, rows, {}, {}));
    t = doc->Treaties().Get(id);
    EXPECT_EQ(t.state, 2);
    EXPECT_GE(t.signedAt, before);
    rows = Rows();
    EXPECT_EQ(Cell(T::kTableId, rows[0], T::kStateColumn), QStringLiteral("signed"));

    EXPECT_FALSE(commands->Execute(T::kSign, rows, {}, {}));
    ASSERT_TRUE(commands->Execute(T::kBreak, rows, {}, {}));
    t = doc->Treaties().Get(id);
    EXPECT_EQ(t.state, 3);
    EXPECT_GE(t.closed, t.signedAt);
    rows = Rows();
    EXPECT_EQ(Cell(T::kTableId, rows[0], T::kStateColumn), QStringLiteral("broken"));
    // A broken treaty moves no more.
    for (int command : {T::kSign, T::kBreak, T::kClose}) EXPECT_FALSE(commands->Execute(command, rows, {}, {}));
    // One refill for each of New, Sign and Break; the five refused commands added none.
    EXPECT_EQ(refills, 3);
}

TEST_F(TreatiesTableTest, ClosingFillsTheMissingTimesAndLeavesBrokenTreatiesAlone) {
    const uint32_t fresh = doc->Treaties().Add(Treaty(1));
    const uint32_t signedOne = doc->Treaties().Add(Treaty(2));
    const uint32_t broken = doc->Treaties().Add(Treaty(3));
    // The sample treaty comes with all times set, so the signing and end times are zeroed to leave
    // something for closing to fill in.
    S_TREATY f = doc->Treaties().Get(fresh);
    f.signedAt = f.closed = 0;
    doc->Treaties().Update(f);
    doc->SetModifiedFlag(false);
    const int64_t before = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(commands->Execute(T::kClose, RowsOf({fresh, signedOne}), {}, {}));
    const S_TREATY a = doc->Treaties().Get(fresh), b = doc->Treaties().Get(signedOne);
    EXPECT_EQ(a.state, 4);
    // Closing a treaty that was not signed before also gives it a signing time.
    EXPECT_GE(a.signedAt, before);
    EXPECT_GE(a.closed, before);
    EXPECT_EQ(b.state, 4);
    EXPECT_EQ(b.signedAt, 2000000);  // a signed treaty keeps its signing time
    EXPECT_GE(b.closed, before);
    EXPECT_TRUE(doc->IsModified());

    // The menu refuses a broken one; the command itself leaves it broken but
    // still marks the document modified.
    EXPECT_FALSE(commands->Execute(T::kClose, RowsOf({broken}), {}, {}));
    doc->SetModifiedFlag(false);
    // CloseTreaties is called directly because Execute would stop at the menu's check.
    commands->CloseTreaties({broken});
    EXPECT_EQ(State(broken), 3);
    EXPECT_EQ(doc->Treaties().Get(broken).closed, 3000000);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TreatiesTableTest, DeletingAsksOnceForAllMarkedRowsAndRemovesOnlyOnYes) {
    // Three treaties in different states; the middle one is left unmarked and must outlive the
    // Yes.
    const uint32_t a = doc->Treaties().Add(Treaty(1)), b = doc->Treaties().Add(Treaty(2)),
                   c = doc->Treaties().Add(Treaty(4));
    // Yes comes last because it removes the rows the other two answers still need.
    for (EAnswer answer : {EAnswer::No, EAnswer::Cancel, EAnswer::Yes}) {
        std::vector<QString> asked;
        doc->SetModifiedFlag(false);
        commands->Execute(T::kDelete, RowsOf({a, c}),
                          [&](int id, const QString& text) {
                              EXPECT_EQ(id, T::kDeleteQuestion);
                              asked.push_back(text);
                              return answer;
                          },
                          {});
        EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("Delete 2 treaties?")});
        const bool removed = answer == EAnswer::Yes;
        EXPECT_EQ(Rows().size(), removed ? 1u : 3u);
        EXPECT_EQ(doc->IsModified(), removed);
        if (removed) {
            ASSERT_EQ(Rows().size(), 1u);
            EXPECT_EQ(T::TreatyId(*Rows()[0]), b);
        }
    }
}

TEST_F(TreatiesTableTest, CommandsSkipTreatiesTheDocumentNoLongerHolds) {
    const uint32_t a = doc->Treaties().Add(Treaty(1));
    // These rows are taken before the removal, so they still carry an id that the document has
    // lost.
    const TableRows rows = RowsOf({a});
    ASSERT_TRUE(doc->Treaties().Remove(a));
    EXPECT_FALSE(commands->Execute(T::kSign, rows, {}, {}));
    // The direct calls pass by the menu check and must neither fail nor bring the treaty back.
    commands->SignTreaties({a});
    commands->CloseTreaties({a});
    EXPECT_TRUE(doc->Treaties().All().empty());
    // Editing a lost id opens an empty treaty, and its OK changes nothing.
    QString openedWith;
    EXPECT_TRUE(commands->EditTreaty(a, Accepting([&](CTreatyForm::S_FIELDS& f) {
                                         openedWith =
                                             f.firstTurn + QLatin1Char(' ') + f.lastTurn + QLatin1Char(' ') + f.party1;
                                         // Both turns are in range, so the form accepts them and
                                         // EditTreaty returns true although no treaty is stored.
                                         f.firstTurn = QStringLiteral("1");
                                         f.lastTurn = QStringLiteral("2");
                                     })));
    const S_TREATY empty = doc->Treaties().Get(a);  // the document's empty treaty
    EXPECT_TRUE(empty.fromRace.empty());
    EXPECT_EQ(empty.state, 0);
    EXPECT_EQ(openedWith, QStringLiteral("%1 %2 ").arg(empty.fromTurn).arg(empty.turn));
    EXPECT_TRUE(doc->Treaties().All().empty());
}

TEST_F(TreatiesTableTest, EditingASignedTreatyKeepsItSignedAndRenewsItsCreatedTime) {
    const uint32_t id = doc->Treaties().Add(Treaty(2));
    bool edit = false;
    const int64_t before = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(commands->Execute(T::kEdit, RowsOf({id}), {},
                                  Accepting(
                                      [](CTreatyForm::S_FIELDS& f) {
                                          EXPECT_EQ(f.firstTurn, QStringLiteral("7"));
                                          EXPECT_EQ(f.lastTurn, QStringLiteral("12"));
                                          f.lastTurn = QStringLiteral("20");
                                          f.party2 = QStringLiteral("Nobody");  // typed
                                      },
                                      &edit)));
    EXPECT_TRUE(edit);
    const S_TREATY t = doc->Treaties().Get(id);
    EXPECT_EQ(t.state, 2);
    EXPECT_EQ(t.turn, 20);
    // A name outside the turn's races is taken as typed.
    EXPECT_EQ(t.toRace, u"Nobody");
    EXPECT_EQ(t.signedAt, 2000000);
    // The sample was created at 1000000, so this check needs the edit to have set a new time.
    EXPECT_GE(t.created, before);
    // Edit needs exactly one marked row.
    const uint32_t other = doc->Treaties().Add(Treaty(1));
    EXPECT_FALSE(commands->Execute(T::kEdit, RowsOf({id, other}), {}, Accepting()));
}

TEST_F(TreatiesTableTest, ANewTreatyFormStartsAtTheShownTurnWithTheTurnsRaces) {
    CTreatyForm* seen = nullptr;
    std::vector<std::u16string> races;
    CTreatyForm::S_FIELDS opening;
    EXPECT_FALSE(commands->NewTreaty([&](CTreatyForm& form) {
        seen = &form;
        // Races and fields are copied here, as the form is gone after the command.
        races = form.Races();
        opening = form.Fields();
        return false;  // Cancel
    }));
    ASSERT_TRUE(seen);
    EXPECT_EQ(races, (std::vector<std::u16string>{u"Zorgons", u"Krell", u"Vexa"}));
    EXPECT_EQ(opening.firstTurn, QStringLiteral("7"));
    // The last turn opens five after the first: 7 gives 12 here, and 12 gives 17 in the form test
    // below.
    EXPECT_EQ(opening.lastTurn, QStringLiteral("12"));
    EXPECT_EQ(opening.party1, QStringLiteral("Zorgons"));
    EXPECT_TRUE(doc->Treaties().All().empty());  // Cancel adds nothing

    // Without the shown turn's database no dialog opens.
    doc->Selection().SetKey(S_GAMEKEY(30, 0, u"Zorgons"));
    bool opened = false;
    EXPECT_FALSE(commands->NewTreaty([&](CTreatyForm&) { return opened = true; }));
    EXPECT_FALSE(opened);
}

// Both ends of the range, 0 and 32767, are allowed, and blanks around a number are ignored.
// Letters and an empty field fail like a number out of range. The message names the field at fault
// by its caption.
TEST(TreatyForm, TurnsOutsideTheRangeKeepTheDialogOpen) {
    // Accept builds its message from these texts: the field's caption replaces %s and the limits
    // replace the two %d.
    CStringTable::Set(40044, QStringLiteral("%s: enter a number from %d to %d."));
    CStringTable::Set(40256, QStringLiteral("From turn"));
    CStringTable::Set(40187, QStringLiteral("Turn"));
    struct Case {
        const char* first;
        const char* last;
        bool ok;
        const char* error;
    } cases[] = {
        {"12", "17", true, ""},
        {" 0 ", "32767", true, ""},
        {"-1", "17", false, "From turn: enter a number from 0 to 32767."},
        {"12", "32768", false, "Turn: enter a number from 0 to 32767."},
        {"abc", "17", false, "From turn: enter a number from 0 to 32767."},
        {"12", "", false, "Turn: enter a number from 0 to 32767."},
    };
    for (const auto& c : cases) {
        // A new form for each case starts with an empty treaty in state 0, so the checks at the
        // end see what this one Accept did.
        CTreatyForm form(S_GAMEKEY(12, 0, u"Zorgons"), {u"Zorgons", u"Krell"}, S_TREATY(), false);
        CTreatyForm::S_FIELDS f = form.Fields();
        EXPECT_EQ(f.firstTurn, QStringLiteral("12"));
        EXPECT_EQ(f.lastTurn, QStringLiteral("17"));
        f.firstTurn = QString::fromLatin1(c.first);
        f.lastTurn = QString::fromLatin1(c.last);
        QString error;
        // The time is passed in, so created can be compared with exactly 55 instead of a range
        // around the clock.
        EXPECT_EQ(form.Accept(f, 55, error), c.ok) << c.first << " " << c.last;
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        // A refused form leaves its treaty as it was, with state 0 and no created time; an
        // accepted new one goes to state 1.
        EXPECT_EQ(form.Treaty().state, c.ok ? 1 : 0);
        EXPECT_EQ(form.Treaty().created, c.ok ? 55 : 0);
    }
}

}  // namespace

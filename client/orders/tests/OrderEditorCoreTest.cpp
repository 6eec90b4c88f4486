// The order editor's rules without a window: how checked lines are drawn, how
// a request's range and the end-of-order mark shape the text that leaves the
// editor, order files read and written, and the shared snapshot's edits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "client/orders/OrderEditorCore.h"

// Found by the test macros through the record's own (global) namespace.
void PrintTo(const S_ORDERRUN& r, std::ostream* os) {
    *os << "{\"" << r.text.toStdString() << "\" " << std::hex << r.color << std::dec << (r.bold ? " bold}" : "}");
}

namespace {

// The default u"\x7f" stands for "normalised form equals the text". An empty string cannot play
// that part, because the cases pass u"" on purpose for a line that has no normalised form.
S_ORDERLINE Line(const std::u16string& text, const std::u16string& message = u"", uint8_t word = 255,
                 const std::u16string& normalized = u"\x7f") {
    S_ORDERLINE l;
    l.line = text;
    l.message = message;
    // The number of the word at fault, counted with the command word as 0: in "S 4 Nowhere 3" a 2
    // points at "Nowhere". The default 255 names no single word.
    l.status = word;
    l.normalized = normalized == u"\x7f" ? text : normalized;
    // One more than the characters, so "A Krell" gives 8.
    l.length = int32_t(text.size()) + 1;
    return l;
}

// One checked line and the exact runs it must be drawn in. The name appears only in the failure
// message, since the generated test names use the index.
struct RunsCase {
    const char* name;
    S_ORDERLINE line;
    bool fontBold;
    std::vector<S_ORDERRUN> runs;
};

class LineRunsTest : public ::testing::TestWithParam<RunsCase> {};

TEST_P(LineRunsTest, DrawsCommandWordAndWordsInTheirColours) {
    const RunsCase& c = GetParam();
    // Whole vectors are compared, so the places where the text is split count as well as colour
    // and weight: a separator put into the wrong run fails the case.
    EXPECT_EQ(COrderEditorCore::LineRuns(c.line, c.fontBold), c.runs) << c.name;
}

// An argument's run takes the separator after it: with word 2 at fault "Nowhere " is red including
// its blank, and in "8,Vega" the comma is red with the 8. The blank after the command word belongs
// to the rest of the line, not to the command. The last argument makes the generator name tests by
// index, because gtest accepts no blanks or punctuation in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineRunsTest,
    ::testing::Values(
        RunsCase{"correct line: bold command, plain rest",
                 Line(u"S 4 Mars"),
                 false,
                 {{"S", OC_TEXT, true}, {" 4 Mars", OC_TEXT, false}}},
        RunsCase{"comment: green and never bold",
                 Line(u"# note here"),
                 false,
                 {{"#", OC_COMMENT, false}, {" note here", OC_COMMENT, false}}},
        RunsCase{"line not read at all: red as a whole",
                 Line(u"Q what", u"unknown command", 255, u""),
                 false,
                 {{"Q", OC_ERROR, true}, {" what", OC_ERROR, false}}},
        RunsCase{"error on the second argument: only that word red",
                 Line(u"S 4 Nowhere 3", u"planet not found", 2),
                 false,
                 {{"S", OC_TEXT, true}, {" 4 ", OC_TEXT, false}, {"Nowhere ", OC_ERROR, false}, {"3", OC_TEXT, false}}},
        RunsCase{"error on the first argument after comma separators",
                 Line(u"G 8,Vega", u"no group", 1),
                 false,
                 {{"G", OC_TEXT, true}, {" ", OC_TEXT, false}, {"8,", OC_ERROR, false}, {"Vega", OC_TEXT, false}}},
        RunsCase{"bold font: command word regular, rest in the font's weight",
                 Line(u"A Krell"),
                 true,
                 {{"A", OC_TEXT, false}, {" Krell", OC_TEXT, true}}},
        RunsCase{"command word alone", Line(u"@"), false, {{"@", OC_TEXT, true}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The same request is reused and changed step by step, so each part depends on the fields set
// before it. Line indexes start at 0 and the last one is included.
TEST(OrderRequestText, RangeCutsAndTheEndOfOrderMarkShapeTheText) {
    S_ORDERREQUEST r;
    r.lines = {Line(u"A Krell"), Line(u"W Krell\x0001 my note", u"", 255, u"W Krell"), Line(u"S 1 Mars"), Line(u"# c")};
    // Whole text: every line cut at U+0001, each ended by CR LF.
    S_PREPAREDTEXT all = COrderEditorCore::PrepareRequestText(r);
    EXPECT_EQ(all.text, "A Krell\r\nW Krell\r\nS 1 Mars\r\n# c\r\n");
    // The comparison leaves the note out: "W Krell" before the mark equals its normalised form, so
    // a note alone does not set the flag.
    EXPECT_FALSE(all.differs);
    // A range of lines 1 to 2, with finish.
    r.first = 1;
    r.last = 2;
    // The mark follows the last line of the range, not the last line of the turn.
    r.finish = true;
    EXPECT_EQ(COrderEditorCore::PrepareRequestText(r).text, "W Krell\r\nS 1 Mars\r\n#finish\r\n");
    // A last index beyond the lines adds empty ones.
    r.first = 3;
    // There are four lines, 0 to 3, so index 4 yields a bare CR LF after "# c".
    r.last = 4;
    r.finish = false;
    EXPECT_EQ(COrderEditorCore::PrepareRequestText(r).text, "# c\r\n\r\n");
}

TEST(OrderRequestText, ALineUnlikeItsNormalisedFormAsksForTheValidator) {
    S_ORDERREQUEST r;
    r.lines = {Line(u"s 1 mars", u"", 255, u"S 1 Mars"), Line(u"Q x", u"unknown", 255, u"")};
    const S_PREPAREDTEXT written = COrderEditorCore::PrepareRequestText(r);
    // The flag only reports the difference; without the second argument the text still leaves as
    // it was typed.
    EXPECT_TRUE(written.differs);
    EXPECT_EQ(written.text, "s 1 mars\r\nQ x\r\n");
    // With the second argument true the normalised forms are written. "Q x" has none and becomes
    // an empty line instead of being dropped, so the line count stays the same.
    EXPECT_EQ(COrderEditorCore::PrepareRequestText(r, true).text, "S 1 Mars\r\n\r\n");
}

TEST(OrderRequestText, MessageFramesTheTextWithHeaderAndEnd) {
    EXPECT_EQ(COrderEditorCore::BuildMessage("#order g pw turn 3\r\n", "A Krell\r\n"),
              "#order g pw turn 3\r\nA Krell\r\n#end\r\n");
    // The closing line is written even when there is neither header nor text.
    EXPECT_EQ(COrderEditorCore::BuildMessage("", ""), "#end\r\n");
}

// Character positions in the text and the lines they must become. The end position is exclusive,
// while the last line is inclusive; -1, -1 means the whole text.
struct RangeCase {
    const char* text;
    int first, last;
    int firstLine, lastLine;
};

class RangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, PositionsBecomeLines) {
    const RangeCase& c = GetParam();
    // No case expects -5, so an output the function leaves unset fails.
    int first = -5, last = -5;
    COrderEditorCore::PositionsToLines(QString::fromUtf8(c.text), c.first, c.last, first, last);
    EXPECT_EQ(first, c.firstLine) << c.text << " " << c.first << "," << c.last;
    EXPECT_EQ(last, c.lastLine) << c.text << " " << c.first << "," << c.last;
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeTest,
                         ::testing::Values(RangeCase{"A\nB\nC", -1, -1, 0, 2},
                                           // A whole text ends at its last line, not the empty one after a break.
                                           RangeCase{"A\nB\nC\n", -1, -1, 0, 2},
                                           // A range ending right after a break stops at the line before it.
                                           RangeCase{"A\nB\nC\n", 2, 4, 1, 1}, RangeCase{"A\nB\nC\n", 2, 5, 1, 2},
                                           RangeCase{"A\r\nB\r\n", 0, 6, 0, 1}, RangeCase{"", -1, -1, 0, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(OrderRequestText, EditorLinesMapToImportedLinesSkippingEmptyOnes) {
    // Lines 1 and 3 are empty (3 holds only a note) and get no imported record.
    const QString text = QStringLiteral("A Krell\n\nW Krell\n\x0001note\nS 1 Mars\n");
    int first = -1, last = -1;
    ASSERT_TRUE(COrderEditorCore::TextLinesToRecords(text, 2, 4, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    ASSERT_TRUE(COrderEditorCore::TextLinesToRecords(text, 0, 5, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    // The range holds only an empty line, so there is no record to name and the result is false.
    EXPECT_FALSE(COrderEditorCore::TextLinesToRecords(text, 1, 1, first, last));
}

TEST(OrderRequestText, LinesReadBackKeepTheTextAfterTheMark) {
    std::vector<S_ORDERLINE> lines = {Line(u"A Krell"), Line(u"W Krell")};
    // The text has three lines for two records. The line with only a note has to be skipped, or "W
    // Krell" would be paired with the wrong line.
    COrderEditorCore::KeepLineTails(QStringLiteral("A Krell\x0001 ally\n\x0001only a note\nW Krell\n"), lines);
    EXPECT_EQ(lines[0].line, u"A Krell\x0001 ally");
    // The tail counts too: 7 characters, the mark and " ally" make 13, plus one.
    EXPECT_EQ(lines[0].length, 14);
    EXPECT_EQ(lines[1].line, u"W Krell");
}

// The shown lines must match the start of the stored ones before the rest counts as added. The
// match goes by normalised form and ignores notes, so "a Krell" pairs with "A Krell" and "W Krell"
// with its annotated twin; "S 1 Mars" and "# m" remain.
TEST(OrderRequestText, LinesStoredElsewhereAfterTheShownOnesAreKept) {
    // The first shown line was replaced by its normalised form since the last import.
    const std::vector<S_ORDERLINE> shown = {Line(u"A Krell"), Line(u"W Krell\x0001 x")};
    const std::vector<S_ORDERLINE> stored = {Line(u"a Krell", u"", 255, u"A Krell"), Line(u"W Krell"),
                                             Line(u"S 1 Mars"), Line(u"# m")};
    EXPECT_EQ(COrderEditorCore::WithLinesAddedElsewhere("B 1 2", shown, stored), "B 1 2\nS 1 Mars\n# m\n");
    // A text that already ends in a break gets no second one, so no empty line appears before the
    // added lines.
    EXPECT_EQ(COrderEditorCore::WithLinesAddedElsewhere("B 1 2\n", shown, stored), "B 1 2\nS 1 Mars\n# m\n");
    // Nothing added, or stored lines that are not the shown ones: the text alone.
    EXPECT_EQ(COrderEditorCore::WithLinesAddedElsewhere("T", shown, {stored[0], stored[1]}), "T");
    // More lines are stored than shown here, but the first differs, so the longer list alone is
    // not enough to append "S 1 Mars".
    EXPECT_EQ(COrderEditorCore::WithLinesAddedElsewhere("T", shown, {Line(u"X"), stored[1], stored[2]}), "T");
}

TEST(OrderEditorText, MarkerAndClipboardCleaning) {
    const QString text = QStringLiteral(
        "A\n# -------- Marked to send at 01/02/2026 10:00 --------\nB\n# -------- marked TO SEND at 01/02/2026 "
        "11:00 --------\nC\n");
    // The search ignores case, and the position lies inside the marker line, at the last four
    // dashes before the words, not at the start of the line. The expected indexOf is
    // case-sensitive and so finds the second marker.
    EXPECT_EQ(COrderEditorCore::LastMarkerPosition(text), text.indexOf(QStringLiteral("---- marked TO")));
    EXPECT_EQ(COrderEditorCore::LastMarkerPosition(QStringLiteral("A\nB\n")), -1);
    EXPECT_EQ(COrderEditorCore::CleanClipboardText(QStringLiteral("A x\x0001 note\r\nB\nC\x0001")),
              QStringLiteral("A x\r\nB\r\nC"));
}

TEST(OrderFiles, OnlyTheLinesBetweenHeaderAndEndAreTaken) {
    EXPECT_EQ(COrderEditorCore::OrdersOfFile(
                  QStringLiteral("#ORDER game pw turn 5\r\nA Krell\r\n\r\nW Krell\r\n#End\r\nS 1 Mars\r\n")),
              QStringLiteral("A Krell\r\n\r\nW Krell\r\n"));
    // Without a header the orders start at the first line, and without an end line they run to the
    // end of the text. The last line gains its missing break.
    EXPECT_EQ(COrderEditorCore::OrdersOfFile(QStringLiteral("A\nB")), QStringLiteral("A\r\nB\r\n"));
    // "#orders" is no header line; "#ender" ends the file (first four characters).
    EXPECT_EQ(COrderEditorCore::OrdersOfFile(QStringLiteral("#orders x\n#ender\nA\n")),
              QStringLiteral("#orders x\r\n"));
}

TEST(OrderFiles, SavedFileHasCrLfLinesTheAnsiCodePageAndOwnerOnlyMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zorgons012.ord"));
    QString error;
    // One break is a lone LF and the others are CR LF: saving must convert the first without
    // doubling the rest.
    const QString message = QStringLiteral("#order g pw turn 12\r\nA \u041A\u0440\u0435\nB\r\n#end\r\n");
    ASSERT_TRUE(COrderEditorCore::SaveOrderFile(path, message, error)) << error.toStdString();
    QFile f(path);
    // Opened without the Text flag, which would turn CR LF into LF and hide the line ends being
    // checked.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The three Cyrillic letters become one byte each, as in Windows-1251.
    EXPECT_EQ(f.readAll(), QByteArray("#order g pw turn 12\r\nA \xCA\xF0\xE5\r\nB\r\n#end\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Read back: the header and "#end" are gone, the letters are the same.
    auto loaded = COrderEditorCore::LoadOrderFiles({path, path}, error);
    ASSERT_TRUE(loaded.has_value());
    // The same path was given twice, so its orders appear twice, joined in the order of the list.
    EXPECT_EQ(*loaded, QStringLiteral("A \u041A\u0440\u0435\r\nB\r\nA \u041A\u0440\u0435\r\nB\r\n"));
    // The turn is padded to three digits and the name has no extension.
    EXPECT_EQ(COrderEditorCore::DefaultFileName(S_GAMEKEY(12, 0, u"Zorgons")), QStringLiteral("Zorgons012"));
}

TEST(OrderFiles, MissingFileOrUnwritableFolderIsAnErrorNamingThePath) {
    QTemporaryDir dir;
    QString error;
    const QString missing = dir.filePath(QStringLiteral("none.ord"));
    EXPECT_FALSE(COrderEditorCore::LoadOrderFiles({missing}, error).has_value());
    EXPECT_TRUE(error.contains(missing));
    // Cleared so that the message of the failed load cannot satisfy the check after the failed
    // save.
    error.clear();
    EXPECT_FALSE(COrderEditorCore::SaveOrderFile(dir.filePath(QStringLiteral("no/such/x.ord")), "A\r\n", error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(OrderSnapshot, NormalisingAppendingAndTips) {
    COrderEditorCore core;
    // The result tells whether the key equals the one held before; a new core holds no such turn
    // yet.
    EXPECT_FALSE(core.StoreSnapshot({Line(u"s 1 mars", u"", 255, u"S 1 Mars"), Line(u"Q", u"unknown  ", 255, u""),
                                     Line(u"a krell", u"", 255, u"A Krell")},
                                    S_GAMEKEY(12, 0, u"Zorgons")));
    // Race names in keys are compared without regard to case.
    EXPECT_TRUE(core.StoreSnapshot(core.Snapshot().lines, S_GAMEKEY(12, 0, u"ZORGONS")));
    // The blanks at the end of the message are trimmed.
    EXPECT_EQ(core.TipOfLine(1), QStringLiteral("unknown"));
    EXPECT_EQ(core.TipOfLine(0), QString());
    EXPECT_EQ(core.TipOfLine(7), QString());
    core.ReplaceByNormalized(1, 5);
    auto lines = core.Snapshot().lines;
    EXPECT_EQ(lines[0].line, u"s 1 mars");
    EXPECT_EQ(lines[1].line, u"");  // no normalised form: the line becomes empty
    EXPECT_TRUE(lines[1].message.empty());
    EXPECT_EQ(lines[2].line, u"A Krell");
    core.ReplaceByNormalized(-1, -1);
    EXPECT_EQ(core.Snapshot().lines[0].line, u"S 1 Mars");
    core.AppendLine(u"# marker");
    // The vector is a copy, so it has to be fetched again after each edit.
    lines = core.Snapshot().lines;
    // The line emptied earlier at index 1 still counts: only empty lines at the end are dropped.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].line, u"# marker");
    EXPECT_EQ(lines[3].normalized, u"# marker");
    // Empty lines at the end are dropped before a new line.
    core.StoreSnapshot({Line(u"A"), Line(u""), Line(u"")}, S_GAMEKEY(12, 0, u"Zorgons"));
    core.AppendLine(u"# m");
    EXPECT_EQ(core.Snapshot().lines.size(), 2u);
}

// There is one pending slot, and the later request replaces the whole earlier one, not just the
// fields it sets. Reading does not empty the slot, as the second read shows.
TEST(OrderSnapshot, ALaterRequestReplacesTheOneNotYetTaken) {
    COrderEditorCore core;
    S_ORDERREQUEST a, b;
    a.reply = EOrderReply::Clipboard;
    b.reply = EOrderReply::Send;
    b.finish = true;
    core.SetPendingRequest(a);
    core.SetPendingRequest(b);
    EXPECT_EQ(core.PendingRequest().reply, EOrderReply::Send);
    EXPECT_TRUE(core.PendingRequest().finish);
}

}  // namespace

/*
 * Checks the logic behind the mail table without opening a window: how an index entry becomes a
 * row, which menu commands the marked rows allow, and what those commands do to index and files.
 * The command tests share one folder whose entries cover the awkward cases: no status, and two
 * entries for one file. The last tests cover the numbering of template commands and the routine
 * that fills the table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>

#include "client/mail/TemplatesCore.h"
#include "client/mail/tests/MailTestSupport.h"
#include "client/mail/windows/MailTableCore.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "platform/Event.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
// Rows store cells by position, so the column id is first translated through the default columns;
// it fits only rows filled with that same header.
std::u16string Cell(CTableItem& row, int id) {
    const int index = CMailTableCore::DefaultColumns().GetCellIndex(id);
    return row.GetCell(index).m_text;
}
}  // namespace

// ---- rows ---------------------------------------------------------------------------------------------

TEST(MailTableRows, KindStatusSenderAndTimeAsTheTableShowsThem) {
    // The rows in turn: "PRIVATE" is shown in lower case, and the exact mode "anonymously" hides
    // the sender. "Anonymously" and "anonymously " with a blank do not. The unknown status "odd"
    // counts as received and unread, while a missing status is shown as received but is not
    // unread. An "unidentified" message is not listed at all.
    pugi::xml_document doc;
    doc.load_string(
        "<root>"
        "<message file=\"a\" type=\"PRIVATE\" status=\"Received\" mode=\"anonymously\" from_race=\"Zorg\" "
        "turn=\"7\" received=\"12/31/2005 23:59:58\"/>"
        "<message file=\"b\" status=\"odd\" mode=\"Anonymously\" from_race=\"Zorg\" received=\"2005-12-31\"/>"
        "<message file=\"c\" type=\"unidentified\"/>"
        "<message file=\"d\" type=\"wall\" mode=\"anonymously \" from_race=\"Kri\" status=\"to send\"/>"
        "<message type=\"wall\"/>"
        "</root>");
    const CTableHeader header = CMailTableCore::DefaultColumns();
    struct Expect {
        bool listed;
        std::u16string kind, sender, status;
        bool unread;
    } expect[] = {{true, u"private", u"<anonymously>", u"received", true},
                  {true, u"", u"Zorg", u"received", true},
                  {false, u"", u"", u"", false},
                  {true, u"wall", u"Kri", u"to send", false},
                  {true, u"wall", u"", u"received", false}};
    int i = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (pugi::xml_node entry : doc.child("root").children("message")) {
        CTableItem row;
        // The index moves on here, so from now on i counts from 1: 1 is message "a", 2 is "b".
        const Expect& e = expect[i++];
        ASSERT_EQ(CMailTableCore::FillMailRow(entry, "/mail/", row, header), e.listed) << i;
        EXPECT_EQ(CMailTableCore::IsUnread(entry), e.unread) << i;
        if (!e.listed) continue;
        EXPECT_EQ(row.values[1] == 1, e.unread) << i << ": unread rows are drawn bold";
        EXPECT_EQ(Cell(row, CMailTableCore::kKind), e.kind) << i;
        EXPECT_EQ(Cell(row, CMailTableCore::kSender), e.sender) << i;
        EXPECT_EQ(Cell(row, CMailTableCore::kStatus), e.status) << i;
        const int64_t time = row.GetCell(header.GetCellIndex(CMailTableCore::kReceived)).m_time;
        if (i == 1) {
            EXPECT_EQ(QDateTime::fromSecsSinceEpoch(time).toString("yyyy-MM-dd hh:mm:ss"), "2005-12-31 23:59:58");
        }
        if (i == 2) {
            // The clock was read before the loop, so the few seconds leave room for a slow run.
            EXPECT_LE(std::abs(time - now), 5);
        }  // not month first: the time of the fill
    }
}

// For "ab" the sum is 0 * 97 + 1 * 98 = 98; the first character adds nothing.
TEST(MailTableRows, RowKeySumsPositionTimesCodeUnit) {
    EXPECT_EQ(CMailTableCore::RowKey(u"ab"), 0 * 'a' + 1 * 'b');
    EXPECT_EQ(CMailTableCore::RowKey(u""), 0);
    const std::u16string longName(100000, u'\xffff');  // wraps in 32 bits without trouble
    // The positions 0 to 99999 add up to 4999950000. The expected value is worked out in 64 bits
    // and then cut to 32, which equals a sum that wraps at each step.
    EXPECT_EQ(uint32_t(CMailTableCore::RowKey(longName)), uint32_t(uint64_t(99999) * 100000 / 2 * 0xffff));
}

// ---- commands -----------------------------------------------------------------------------------------

class MailTableCommands : public CMailFolderFixture {
protected:
    // Six entries for five files: "s" has no status, and "d" is listed twice, which makes it
    // ambiguous.
    void SetUp() override {
        CMailFolderFixture::SetUp();
        WriteIndex(QString(), Msg("r", "received") + Msg("n", "normal", "description=\"x\"") +
                                  Msg("w", "new", "description=\"x\"") + "<message file=\"s\"/>" + Msg("d", "sent") +
                                  Msg("d", "sent"));
        for (const char* f : {"r", "n", "w", "s", "d"}) WriteFile(m_mail + f, f);
    }
    // The commands know a row by the full path of its file, so short names are expanded here.
    QStringList Rows(std::initializer_list<const char*> files) {
        QStringList out;
        for (const char* f : files) out << m_mail + f;
        return out;
    }
    // A new object for each command: what one command changed must be in the index, not in the
    // object.
    CMailTableCore Core() { return CMailTableCore(m_index, m_mail); }
};

// Marking read turns "received" and a missing status into "normal", so r and s make 2. Marking
// unread then turns only r back, as "new" and "sent" are left alone. The answer counts the entries
// changed.
TEST_F(MailTableCommands, ReadAndUnreadChangeOnlyTheirOwnStatuses) {
    EXPECT_EQ(Core().SetRead(Rows({"r", "n", "w", "s", "d"}), true), 2);  // r and the one without status
    EXPECT_EQ(Core().SetRead(Rows({"r", "w", "d"}), false), 1);
    EXPECT_THAT(Entries(), ElementsAre("file=r,status=received", "file=n,status=normal,description=x",
                                       "file=w,status=new,description=x", "file=s,status=normal", "file=d,status=sent",
                                       "file=d,status=sent"));
    EXPECT_EQ(Core().SetRead({m_temp.path() + "/elsewhere/r"}, true), 0);  // a row of another folder
}

// "r" has no description and does not spoil the proposal "x" of the other two. Once it holds
// "other", it disagrees with "n" and nothing is proposed.
TEST_F(MailTableCommands, DescriptionIsProposedOnlyWhenShared) {
    EXPECT_EQ(Core().DescriptionProposal(Rows({"n", "w", "r"})), "x");
    EXPECT_EQ(Core().SetDescription(Rows({"r", "d"}), "other"), 1);  // "d" has two entries
    EXPECT_TRUE(Core().DescriptionProposal(Rows({"n", "r"})).isEmpty());
    // An empty text is stored as an empty attribute; the attribute is not removed.
    EXPECT_EQ(Core().SetDescription(Rows({"n"}), ""), 1);
    EXPECT_THAT(Entries()[1], "file=n,status=normal,description=");
}

// Only "r" is deleted. The file of "s" is already gone, so removing it fails and its entry stays;
// "d" has two entries and is left alone. Six entries less one make 5.
TEST_F(MailTableCommands, DeleteRemovesFileThenEntryAndKeepsEntriesOfFilesThatStay) {
    QFile::remove(m_mail + "s");
    EXPECT_EQ(Core().Delete(Rows({"r", "s", "d"})), 1);
    EXPECT_FALSE(Exists("r"));
    EXPECT_TRUE(Exists("d"));
    EXPECT_EQ(Entries().size(), 5u);
}

// With several rows marked, one fitting message is enough: "w" allows sending and "n" marking as
// unread. Copying as text and replying need a single row. Sending all new messages needs no marked
// row.
TEST_F(MailTableCommands, MenuOffersWhatTheMarkedMessagesAllow) {
    using C = CMailTableCore;
    struct Case {
        std::initializer_list<const char*> rows;
        std::vector<int> enabled, disabled;
    } cases[] = {
        {{}, {C::kSendAllNew}, {C::kDelete, C::kEditDescription, C::kMarkRead, C::kSend}},
        {{"r"}, {C::kMarkRead, C::kDelete, C::kPrivateReply}, {C::kMarkUnread, C::kSend, C::kCopyAsText}},
        {{"w"}, {C::kSend, C::kCopyAsText}, {C::kMarkRead, C::kMarkUnread}},
        {{"w", "n"}, {C::kSend, C::kMarkUnread}, {C::kCopyAsText, C::kPrivateReply}},
        {{"d"}, {C::kDelete}, {C::kSend, C::kCopyAsText}},  // two entries: nothing known of it
    };
    for (const Case& c : cases) {
        const C::S_MENUSTATE state = Core().MenuState(Rows(c.rows));
        for (int id : c.enabled) EXPECT_TRUE(state.Enabled(id)) << id << " of " << c.rows.size();
        for (int id : c.disabled) EXPECT_FALSE(state.Enabled(id)) << id << " of " << c.rows.size();
    }
}

// The 300 program templates of type 2 fill the 256 reply numbers up to the last one, so 44 of them
// and the one of type 3 get none. Walls have their own range: the game's "New.1" comes first and
// hides the program's, whose "New.2" follows as common.
TEST(MailTableTemplates, GameNamesFirstThenTheProgramsOthersWithinTheIdRanges) {
    CMailTemplateContainer program(TemplateTypeNames()), game(TemplateTypeNames());
    for (int i = 0; i < 300; ++i) program.AddTemplate(2);
    game.AddTemplate(1);
    program.AddTemplate(1);  // the same name "New.1": the game's wins
    program.AddTemplate(1);
    program.AddTemplate(3);
    std::map<int, S_TEMPLATECHOICE> commands = CMailTableCore::TemplateCommands(&program, &game, true);
    EXPECT_EQ(commands.count(CMailTableCore::kLastReplyTemplate), 1u);
    EXPECT_EQ(commands.count(CMailTableCore::kLastReplyTemplate + 1), 0u);
    int replies = 0;
    for (const auto& [id, c] : commands) replies += c.type != 1;
    EXPECT_EQ(replies, 256);  // type 3's name no longer fits
    ASSERT_EQ(commands.count(CMailTableCore::kFirstWallTemplate), 1u);
    EXPECT_FALSE(commands[CMailTableCore::kFirstWallTemplate].common);
    EXPECT_EQ(commands[CMailTableCore::kFirstWallTemplate + 1].name, "New.2");
    EXPECT_TRUE(commands[CMailTableCore::kFirstWallTemplate + 1].common);
    EXPECT_EQ(commands.count(CMailTableCore::kFirstWallTemplate + 2), 0u);

    commands = CMailTableCore::TemplateCommands(&program, &game, false);  // replies need one marked row
    for (const auto& [id, c] : commands) EXPECT_EQ(c.type, 1);
}

// ---- the fill ---------------------------------------------------------------------------------------------

TEST_F(MailTableCommands, FillListsTheFolderShownAndStopsWhenAsked) {
    CTableCatalog catalog;
    CMailTableCore::InstallDefaultColumns(catalog);
    QString shown;
    // The folder is asked for at each fill, so changing "shown" is enough to switch it.
    const TABLE_RASTERIZATOR::FillRoutine fill = CMailTableCore::FillRoutine(&m_index, [&] { return shown; });
    TABLE_RASTERIZATOR::CTableFillContext context(catalog, CMailTableCore::kTableId, fill, 0, {});
    S_REFRESHCONTEXT params;
    // The output is emptied before each fill; otherwise the rows of the previous one could be
    // counted again.
    context.ResetOutput();
    fill(context, params, nullptr);
    EXPECT_TRUE(context.Output()->rows.empty());  // no folder yet
    shown = m_mail;
    context.ResetOutput();
    fill(context, params, nullptr);
    // Both entries of "d" get a row, so the table shows six rows for five files.
    ASSERT_EQ(context.Output()->rows.size(), 6u);
    EXPECT_EQ(QString::fromStdU16String(context.Output()->rows[0]->m_appendix), m_mail + "r");
    // A manual-reset event stays set however often the fill looks at it; being set beforehand, it
    // must stop the fill before the first row.
    CEvent stop = CEvent::ManualReset();
    stop.Set();
    params.abort = &stop;
    context.ResetOutput();
    fill(context, params, nullptr);
    EXPECT_TRUE(context.Output()->rows.empty());
}

// Small persisted records: message templates, automated-player and
// background settings, mail rules, the turn schedule and named expressions.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "client/foundation/Log.h"
#include "client/foundation/MailRule.h"
#include "client/foundation/MailTemplates.h"
#include "client/foundation/NamedExpressions.h"
#include "client/foundation/PlayerSettings.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/TurnSchedule.h"
#include "platform/Archive.h"
#include "platform/Profile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes a non-const reference because the one Serialize method serves both directions and may
// change the record when it loads.
template <typename T>
Bytes Store(T& record) {
    CMemStream s;
    CArchive ar(s, CArchive::store);
    record.Serialize(ar);
    return s.Bytes();
}
// The record is not reset first. A field that the bytes do not carry keeps its earlier value,
// which the tests of older versions rely on.
template <typename T>
void Load(const Bytes& bytes, T& record) {
    CMemStream s(bytes);
    CArchive ar(s, CArchive::load);
    record.Serialize(ar);
}
// Gives the cause of a refused load, or none when the load succeeds, so an accepted bad record
// shows up as a mismatch in the caller. The record may be partly filled afterwards.
template <typename T>
CArchiveException::Cause Refused(const Bytes& bytes, T& record) {
    try {
        Load(bytes, record);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

// Names in the order of the templates, not in the order of the index.
std::vector<std::u16string> Names(const CMailTemplateList& list) {
    std::vector<std::u16string> names;
    for (const S_MAILTEMPLATE& t : list.Templates()) names.push_back(t.name);
    return names;
}

TEST(MailTemplates, ListOperations) {
    CMailTemplateList list;
    EXPECT_EQ(list.AddNew(), QStringLiteral("New.1"));
    EXPECT_EQ(list.AddNew(), QStringLiteral("New.2"));
    EXPECT_EQ(list.AddNew(), QStringLiteral("New.3"));
    EXPECT_TRUE(list.Remove(u"New.2"));
    EXPECT_EQ(list.AddNew(), QStringLiteral("New.2")) << "the first free number";
    EXPECT_FALSE(list.Rename(u"New.1", u"New.3")) << "the new name is taken";
    // A template's own name counts as taken too, so renaming to the same name reports false.
    EXPECT_FALSE(list.Rename(u"New.1", u"New.1"));
    EXPECT_FALSE(list.Rename(u"", u"x"));
    EXPECT_TRUE(list.Rename(u"New.1", u"Plan"));
    // A rename keeps the position, and a new template goes to the end even when it fills a gap in
    // the numbers.
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Plan", u"New.3", u"New.2"}));

    struct Case {
        const char16_t* source;
        const char* copy;
    };
    // The rows run in order on one list, and each copy stays for the next. The second copy of
    // "Plan.1" finds "Plan.2" taken and becomes "Plan.3". In "v.0" the zero is not accepted as a
    // copy number, so a new suffix is added.
    const Case cases[] = {
        {u"Plan", "Plan.1"}, {u"Plan.1", "Plan.2"}, {u"Plan.1", "Plan.3"}, {u"New.3", "New.4"}, {u"v.0", "v.0.1"}};
    list.Rename(u"New.2", u"v.0");
    for (const Case& c : cases) EXPECT_EQ(list.Duplicate(c.source).toStdString(), c.copy) << c.copy;
    // A negative suffix is not a copy number either, and neither is the letter tried next; both
    // get ".1" appended.
    list.Rename(u"Plan.3", u"x.-4");
    EXPECT_EQ(list.Duplicate(u"x.-4"), QStringLiteral("x.-4.1"));
    list.Rename(u"x.-4.1", u"y.a");
    EXPECT_EQ(list.Duplicate(u"y.a"), QStringLiteral("y.a.1"));
    EXPECT_EQ(list.Duplicate(u"missing"), QString());

    // "Plan" is the first template, so its removal shifts the position of all others. The loop
    // checks that the index was brought in line; a stale position would give another template's
    // text.
    EXPECT_TRUE(list.Remove(u"Plan"));
    for (const auto& [name, at] : list.Index()) EXPECT_EQ(list.Templates()[size_t(at)].name, name);
    EXPECT_EQ(list.Index().size(), list.Templates().size());

    list.Update({5, u"nobody", u"text"});
    EXPECT_FALSE(list.Index().count(u"nobody")) << "an update of an unknown name adds nothing";
    list.Update({5, u"New.3", u"new text"});
    S_MAILTEMPLATE got;
    ASSERT_TRUE(list.Get(u"New.3", got));
    EXPECT_EQ(got.text, u"new text");

    // "New.3" is in both the given names and the list. It must appear once, and the merged result
    // must be sorted.
    std::list<QString> names{QStringLiteral("New.3"), QStringLiteral("zzz")};
    list.AppendNames(names);
    EXPECT_EQ(names.front(), QStringLiteral("New.3"));
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("New.3")), 1);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(MailTemplates, ContainerFileRoundTripAndDamage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("templates.xml"));
    // The numbers select a list in calls; the names identify it in the file, as in the type="Mail"
    // attribute used below.
    CMailTemplateContainer c({{1, QStringLiteral("Orders")}, {2, QStringLiteral("Mail")}});
    EXPECT_TRUE(c.Load(path)) << "a missing file gives empty lists";
    EXPECT_FALSE(QFile::exists(path)) << "loading never writes";
    const QString name = c.AddTemplate(2);
    // Cyrillic letters and a line break check that the text passes through the XML unchanged.
    c.UpdateTemplate(2, {1700000000, name.toStdU16String(), u"Dear \u0434\u0440\u0443\u0433,\nsee you"});
    EXPECT_TRUE(c.IsModified());
    ASSERT_TRUE(c.Save(path));
    EXPECT_FALSE(c.IsModified());

    CMailTemplateContainer back({{1, QStringLiteral("Orders")}, {2, QStringLiteral("Mail")}});
    ASSERT_TRUE(back.Load(path));
    S_MAILTEMPLATE t;
    ASSERT_TRUE(back.GetTemplate(2, u"New.1", t));
    EXPECT_EQ(t.text, u"Dear \u0434\u0440\u0443\u0433,\nsee you");
    EXPECT_EQ(t.created, 1700000000);

    // A template without an id fails the load; the file is kept aside before the next save.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><root><list type=\"Mail\"><template created=\"x\">t</template></list></root>");
    // Closing writes the buffered text to disk before Load opens the same path.
    f.close();
    // Emptied so that the first line below is the one written by the failing load.
    ClearRecentLog();
    EXPECT_FALSE(back.Load(path));
    EXPECT_TRUE(RecentLogLines().first().startsWith(QStringLiteral("Code = 80004003 Code meaning = ")));
    EXPECT_TRUE(back.GetTemplate(2, u"New.1", t)) << "the lists stay as they were";
    // The lists still hold good data, so a plain save would overwrite the unreadable file. Save
    // first moves it to the ".damaged" name.
    back.AddTemplate(1);
    ASSERT_TRUE(back.Save(path));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".damaged")));
}

TEST(MailTemplates, AnUnreadableCreatedTimeIsTheTimeOfTheLoad) {
    pugi::xml_document doc;
    doc.load_string("<list><template created=\"soon\" id=\"a\">x</template></list>");
    CMailTemplateList list;
    // Taken before the read, so the fallback time can be equal or later but not earlier, however
    // slow the test runs.
    const int64_t before = QDateTime::currentSecsSinceEpoch();
    list.Read(doc.child("list"));
    ASSERT_EQ(list.Templates().size(), 1u);
    EXPECT_GE(list.Templates()[0].created, before);
}

TEST(PlayerSettings, AutomatedPlayerProfileAndArchiveForms) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    S_AISETTINGS a;
    a.Enable = true;
    // The flag of SerializeProfile is true to write and false to read. The profile is still empty,
    // so this read shows what happens to absent entries.
    a.SerializeProfile(*profile, false);
    EXPECT_TRUE(a.Enable) << "a missing Enable keeps what the record held";
    EXPECT_EQ(a.ModeAI, 1);
    a.Exe = QStringLiteral("/usr/bin/teld");
    a.Parameters = QStringLiteral("--race Zorg");
    a.ModeAI = 7;
    a.SerializeProfile(*profile, true);
    S_AISETTINGS b;
    b.SerializeProfile(*profile, false);
    EXPECT_EQ(b, a);

    // The stored form starts with the version byte, followed by the mode byte.
    const Bytes v3 = Store(a);
    EXPECT_EQ(v3[0], 3);
    EXPECT_EQ(v3[1], 7);
    S_AISETTINGS c;
    Load(v3, c);
    EXPECT_EQ(c, a);
    // Version 2: no mode byte; the mode is kept.
    Bytes v2(v3.begin() + 1, v3.end());
    // Dropping the first byte leaves the old mode byte in front, and it is overwritten with the
    // version: 3 7 ... becomes 7 ... and then 2 ....
    v2[0] = 2;
    S_AISETTINGS d;
    d.ModeAI = 9;
    Load(v2, d);
    EXPECT_EQ(d.ModeAI, 9);
    EXPECT_EQ(d.Parameters, a.Parameters);
    Bytes v4 = v3;
    v4[0] = 4;
    EXPECT_EQ(Refused(v4, d), CArchiveException::badSchema);
    // Version and mode are present but nothing follows, so the read fails at the first text.
    EXPECT_EQ(Refused(Bytes{3, 1}, d), CArchiveException::endOfFile);
}

TEST(PlayerSettings, BackgroundImageForms) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    profile->WriteString(QStringLiteral("BackgroundImage"), QStringLiteral("Flags"), QStringLiteral("1"));
    S_BACKGROUNDIMAGE b;
    // Set against the expected default, so the check below proves that an absent second flag is
    // read as true and not merely left alone.
    b.useDefault = false;
    b.SerializeProfile(*profile, false);
    EXPECT_TRUE(b.enabled);
    EXPECT_TRUE(b.useDefault);
    EXPECT_EQ(b.opacity, 40);
    EXPECT_EQ(b.position[0], 1.0f);
    b.fileName = u"/pics/nebula.jpg";
    b.position[2] = 0.25f;
    b.opacity = 70;
    b.SerializeProfile(*profile, true);
    // The three numbers are enabled, useDefault and opacity. The one-number form "1" above is
    // accepted too, with true and 40 for the rest.
    EXPECT_EQ(profile->GetString(QStringLiteral("BackgroundImage"), QStringLiteral("Flags")), QStringLiteral("1 1 70"));
    S_BACKGROUNDIMAGE back;
    back.SerializeProfile(*profile, false);
    EXPECT_EQ(back, b);
    S_BACKGROUNDIMAGE fromArchive;
    Load(Store(b), fromArchive);
    EXPECT_EQ(fromArchive, b);
    EXPECT_EQ(ApplyOpacity(255, 0), 0);
    EXPECT_EQ(ApplyOpacity(255, 100), 255);
    // Opacity is a percentage of the given value: 200 * 40 / 100 = 80.
    EXPECT_EQ(ApplyOpacity(200, 40), 80);
}

TEST(MailRules, DescriptionsAndForms) {
    // The texts are looked up by base id plus an offset. MoveType 1 picks MailRuleMoveTo + 1.
    // Expression 2 picks MailRuleIfType + 1, since 0 means no condition and the conditions are
    // counted from 1.
    CStringTable::Set(STRID::MailInbox, QStringLiteral("Inbox"));
    CStringTable::Set(STRID::MailRuleMoveTo + 1, QStringLiteral("Copy to %s"));
    CStringTable::Set(STRID::MailRuleDelete, QStringLiteral("Delete"));
    CStringTable::Set(STRID::MailRuleIfType + 1, QStringLiteral(" if from %s"));
    S_MAILRULE r;
    r.Mode = 0;
    r.MoveType = 1;
    r.Expression = 2;
    r.From = QStringLiteral("Zorg");
    // The rule is given no folder, so the Inbox text fills the first placeholder, and From fills
    // the second.
    r.BuildDescription();
    EXPECT_EQ(r.Description, QStringLiteral("Copy to Inbox if from Zorg"));
    r.Mode = 2;
    r.Expression = 0;
    r.BuildDescription();
    // Without a condition the description is closed with a full stop.
    EXPECT_EQ(r.Description, QStringLiteral("Delete."));
    // Neither number has a text; the description becomes empty instead of keeping the previous
    // one.
    r.Mode = 7;
    r.Expression = 9;
    r.BuildDescription();
    EXPECT_EQ(r.Description, QString());

    r.Turn = 12;
    r.Name = QStringLiteral("rule");
    const Bytes v2 = Store(r);
    S_MAILRULE back;
    Load(v2, back);
    EXPECT_EQ(back, r);
    Bytes v1{1};
    // Skips the version byte and the four bytes of Turn (1 + 4 = 5), because version 1 has no
    // turn. The 99 set before the load must survive.
    v1.insert(v1.end(), v2.begin() + 5, v2.end());
    S_MAILRULE old;
    old.Turn = 99;
    Load(v1, old);
    EXPECT_EQ(old.Turn, 99);
    EXPECT_EQ(old.Name, QStringLiteral("rule"));
    Bytes v3 = v2;
    v3[0] = 3;
    EXPECT_EQ(Refused(v3, old), CArchiveException::badSchema);

    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    S_MAILRULE fresh;
    // Unlike the automated-player record, a rule does not keep its old Enable when the entry is
    // absent, so false must turn into true.
    fresh.Enable = false;
    fresh.SerializeProfile(*profile, false, QStringLiteral("Rules\\1"));
    EXPECT_TRUE(fresh.Enable) << "Enable defaults to 1";
    r.SerializeProfile(*profile, true, QStringLiteral("Rules\\1"));
    fresh.SerializeProfile(*profile, false, QStringLiteral("Rules\\1"));
    EXPECT_EQ(fresh, r);
}

TEST(TurnSchedule, DayTextsAndTheTimesThatApply) {
    S_SCHEDULE s;
    EXPECT_EQ(s.date.status, COleDateTime::null);
    EXPECT_EQ(s.SetDayText(1, QStringLiteral("18:30 6:05/12")), QStringLiteral("18:30 06:05/12"));
    // Entries are split at white space and written back in normal form. "7" has no minutes, so it
    // stays as an invalid entry with empty text, which leaves the leading space. In "25:90" the
    // minutes are reduced to 90 % 60 = 30 without a carry, giving 25 * 60 + 30 = 1530.
    EXPECT_EQ(s.SetDayText(2, QStringLiteral("7\t25:90\r\n1:00/-20")), QStringLiteral(" 25:30 01:00/-20"));
    EXPECT_FALSE(s.days[2][0].valid);
    EXPECT_EQ(s.days[2][1].minutes, 1530);
    struct Case {
        int day, turn;
        std::vector<QString> times;
    };
    // The number after the slash limits the turns: "/12" is out at turn 5 and in at turn 12,
    // "/-20" is in at turn 19 and out at turn 20. Times come back sorted, so 06:05 precedes 18:30
    // although it was entered second.
    const Case cases[] = {{1, 5, {QStringLiteral("18:30")}},
                          {1, 12, {QStringLiteral("06:05"), QStringLiteral("18:30")}},
                          // 25:30 is no time of a day: its date-time is invalid.
                          {2, 19, {QStringLiteral("01:00"), QString()}},
                          {2, 20, {QString()}}};
    // The 9:00 must not show in the results: the schedule takes the day from this value and the
    // time from its entries.
    const COleDateTime date = COleDateTime::FromLocal(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    for (const Case& c : cases) {
        std::vector<COleDateTime> out;
        s.GetDayTimes(c.day, c.turn, date, out);
        std::vector<QString> times;
        for (const COleDateTime& t : out) {
            times.push_back(t.IsValid() ? t.ToLocal().time().toString(QStringLiteral("HH:mm")) : QString());
            if (t.IsValid()) {
                EXPECT_EQ(t.ToLocal().date(), QDate(2024, 3, 5));
            }
        }
        EXPECT_EQ(times, c.times) << c.day << " " << c.turn;
    }
    std::vector<COleDateTime> none;
    // An entry that applies still yields an element when the date is null, but an invalid one, so
    // callers have to test IsValid.
    s.GetDayTimes(1, 5, COleDateTime::Null(), none);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0].IsValid()) << "no date, no time";

    S_SCHEDULE inGmt;
    inGmt.gmt = true;
    inGmt.SetDayText(0, QStringLiteral("12:00"));
    std::vector<COleDateTime> out;
    inGmt.GetDayTimes(0, 1, date, out);
    // Comparing in UTC makes the check independent of the time zone of the machine.
    EXPECT_EQ(out[0].ToLocal().toUTC().time(), QTime(12, 0));
}

TEST(TurnSchedule, ArchiveFormWithVersions) {
    S_SCHEDULE s;
    s.gmt = true;
    s.date = COleDateTime::FromLocal(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    // Gives two entries, as the unreadable "x" is kept as an invalid one and stored too.
    s.SetDayText(6, QStringLiteral("10:00/3 x"));
    CMemStream stream;
    {
        CArchive ar(stream, CArchive::store);
        s.Serialize(ar);
    }
    Bytes bytes = stream.Bytes();
    // Version, GMT byte, 12 bytes of date, a 4-byte count for each of the six empty days, then the
    // count of the last day and its two entries of 8 bytes: 58 in all.
    EXPECT_EQ(bytes.size(), 1u + 1 + 12 + 6 * 4 + 4 + 2 * 8);
    S_SCHEDULE back;
    {
        CMemStream in(bytes);
        CArchive ar(in, CArchive::load);
        back.Serialize(ar);
    }
    EXPECT_TRUE(back.gmt);
    EXPECT_EQ(back.date, s.date);
    EXPECT_EQ(back.days[6], s.days[6]);
    // Version 1 has no GMT byte and keeps the flag.
    Bytes v1{1};
    // Leaves out the version and the GMT byte. The stored flag was true, so a false below shows
    // that it was not taken from the stream.
    v1.insert(v1.end(), bytes.begin() + 2, bytes.end());
    S_SCHEDULE old;
    CMemStream in(v1);
    CArchive ar(in, CArchive::load);
    old.Serialize(ar);
    EXPECT_FALSE(old.gmt);
    EXPECT_EQ(old.days[6], s.days[6]);
    bytes[0] = 3;
    CMemStream bad(bytes);
    CArchive badAr(bad, CArchive::load);
    EXPECT_THROW(old.Serialize(badAr), CArchiveException);
}

TEST(NamedExpressions, ListOperationsAndNumberedNames) {
    std::vector<S_NAMEDEXPRESSION> list;
    EXPECT_EQ(AddCustomExpression(list), 0u);
    EXPECT_EQ(list[0], (S_NAMEDEXPRESSION{QStringLiteral("Custom"), {}, -1}));
    for (int i = 1; i < 5; ++i)
        list.push_back({QString::number(i), u"{Count}*" + QString::number(i).toStdU16String(), i});
    // The copy goes to the end, keeps the same name, and its position is returned.
    EXPECT_EQ(DuplicateExpression(list, 2), 5u);
    EXPECT_EQ(list[5], list[2]);
    // The positions refer to the list as it was before the call. From Custom, 1, 2, 3, 4, 2 the
    // entries at 3 and 1 go, leaving Custom, 2, 4, 2.
    RemoveExpressions(list, {3, 1});
    std::vector<QString> names;
    for (const auto& e : list) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Custom"), QStringLiteral("2"), QStringLiteral("4"),
                                           QStringLiteral("2")}));

    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    SerializeExpressionList(*profile, true, QStringLiteral("Custom\\3"), list);
    EXPECT_EQ(profile->GetInt(QStringLiteral("Custom\\3"), QStringLiteral("Count")), 4);
    std::vector<S_NAMEDEXPRESSION> back;
    SerializeExpressionList(*profile, false, QStringLiteral("Custom\\3"), back);
    EXPECT_EQ(back, list);
    profile->RemoveKey(QStringLiteral("Custom\\3"), QStringLiteral("Count"));
    profile->WriteInt(QStringLiteral("Custom\\3"), QStringLiteral("Columns"), 2);
    // The target still holds four entries, so a size of 2 also shows that a load replaces the list
    // instead of adding to it.
    SerializeExpressionList(*profile, false, QStringLiteral("Custom\\3"), back, QStringLiteral("Columns"));
    EXPECT_EQ(back.size(), 2u) << "the older translated count is read when Count is absent";

    struct Case {
        const char* name;
        const char* candidate;
    };
    // Only the part after the last dot is tried as a number, so "a.2.3" becomes "a.2.4". An empty
    // part, as in "name.", is filled with 1, and a part that is no number gets a new suffix.
    const Case cases[] = {
        {"name", "name.1"}, {"name.7", "name.8"}, {"name.x", "name.x.1"}, {"name.", "name.1"}, {"a.2.3", "a.2.4"}};
    for (const Case& c : cases)
        EXPECT_EQ(S_NUMBEREDNAME(QString::fromLatin1(c.name)).candidate, QString::fromLatin1(c.candidate)) << c.name;
    S_NUMBEREDNAME n(QStringLiteral("f.7"));
    // The constructor already proposed "f.8"; Next moves one further without checking any list.
    n.Next();
    EXPECT_EQ(n.candidate, QStringLiteral("f.9"));
}

}  // namespace

TEST(NamedExpression, ProfileRoundTripAndMissingIdIsMinusOne) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    S_NAMEDEXPRESSION saved{QStringLiteral("Big ships"), u"{Mass} > 100", 12};
    saved.SerializeProfile(*profile, true, QStringLiteral("Expressions\\1"));
    S_NAMEDEXPRESSION loaded;
    loaded.SerializeProfile(*profile, false, QStringLiteral("Expressions\\1"));
    EXPECT_EQ(loaded.name, saved.name);
    EXPECT_EQ(loaded.expression, saved.expression);
    EXPECT_EQ(loaded.id, 12);

    profile->RemoveKey(QStringLiteral("Expressions\\1"), QStringLiteral("ID"));
    // The record still has id 12 from the first load, so -1 proves that an absent ID is reset and
    // not kept.
    loaded.SerializeProfile(*profile, false, QStringLiteral("Expressions\\1"));
    EXPECT_EQ(loaded.id, -1);
}

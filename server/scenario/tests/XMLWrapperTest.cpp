/*
 * Checks the XML storage behind the same access interface, above all where it differs from the
 * binary one: one attribute serves every kind of value, removal takes a single child, and a
 * missing node leaves no current node instead of raising at once. Tests write a short XML text to
 * a scratch folder, open it under the expected root name and work on the document in memory. The
 * file itself changes on Save, and only for a storage opened with a template.
 */
#include <gtest/gtest.h>

#include <functional>

#include "server/scenario/StorageError.h"
#include "server/scenario/XMLWrapper.h"
#include "server/scenario/tests/TestUtil.h"

using namespace SCENARIO;
using scenario_test::MessageOf;
using scenario_test::ReadBytes;
using scenario_test::ScratchDir;
using scenario_test::WriteText;

namespace {

// Passing this as the third constructor argument opens a storage for update; without it the file
// has to exist and stays unchanged.
const std::string kTemplate = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><scenario/>";

// The text goes to disk first because opening without a template fails when the file is missing.
std::unique_ptr<CXMLWrapper> Open(const ScratchDir& dir, const std::string& xml) {
    auto path = dir / "s.xml";
    WriteText(path, xml);
    return std::make_unique<CXMLWrapper>(path, u"scenario");
}

// Gives 0 when nothing is raised; an exception of another type passes through and fails the test.
template <typename F>
uint32_t StorageErrorOf(F action) {
    try {
        action();
    } catch (const CStorageError& e) {
        return e.Code();
    }
    return 0;
}

}  // namespace

TEST(XMLWrapper, OneAttributeServesEveryKind) {
    ScratchDir dir;
    auto s = Open(dir, "<scenario n=\"12abc\" x=\"2.5\"/>");
    s->WriteInteger(u"five", 5);
    std::string text;
    s->ReadString(u"five", text);
    EXPECT_EQ(text, "5");
    s->WriteString(u"letter", std::string("q"));
    int value = 9;
    s->ReadInteger(u"letter", value);
    EXPECT_EQ(value, 9);  // no number: unchanged
    s->ReadInteger(u"n", value);
    // Reading takes the number at the start, so "12abc" gives 12, while "q" above has none and
    // leaves the variable alone.
    EXPECT_EQ(value, 12);
    double real = 0;
    s->ReadReal(u"x", real);
    EXPECT_EQ(real, 2.5);
    s->WriteReal(u"third", 1.0 / 3.0);
    s->ReadReal(u"third", real);
    // One third has no finite decimal form, so equality holds only if enough digits are written to
    // restore the same double.
    EXPECT_EQ(real, 1.0 / 3.0);
    EXPECT_TRUE(s->HasKey(u"five"));  // whatever kind it was written as
    // There is one slot per name, so this text replaces the integer; the binary storage would keep
    // both.
    s->WriteString(u"five", std::u16string(u"last"));
    s->ReadString(u"five", text);
    EXPECT_EQ(text, "last");
}

TEST(XMLWrapper, NarrowTextsUseTheAnsiCodePage) {
    ScratchDir dir;
    auto s = Open(dir, "<scenario/>");
    s->WriteString(u"name", std::string("\xC0\xE1"));  // Windows-1251 letters
    std::u16string wide;
    s->ReadString(u"name", wide);
    // Bytes C0 and E1 are converted through the code page to U+0410 and U+0431, not widened to
    // U+00C0 and U+00E1.
    EXPECT_EQ(wide, u"\u0410\u0431");
}

TEST(XMLWrapper, MissingNodeLeavesNoCurrentNode) {
    ScratchDir dir;
    auto s = Open(dir, "<scenario><races/></scenario>");
    EXPECT_FALSE(s->SelectNode(u"gm", true));
    int value = 0;
    EXPECT_EQ(StorageErrorOf([&] { s->ReadInteger(u"id", value); }), CStorageError::kPointer);
    // A later selection still works, so the search does not depend on the current node that was
    // lost.
    EXPECT_TRUE(s->SelectNode(u"races", true));
    // A missing attribute raises here, whereas the binary storage leaves the variable untouched.
    EXPECT_EQ(StorageErrorOf([&] { s->ReadInteger(u"missing", value); }), CStorageError::kPointer);
    EXPECT_EQ(StorageErrorOf([&] { s->GetCount(); }), CStorageError::kPointer);  // no selection
}

TEST(XMLWrapper, ChildrenKeepDocumentOrderAndRemoveTakesTheFirstOnly) {
    ScratchDir dir;
    auto s = Open(dir, "<scenario/>");
    s->AddChild(u"race", true)->WriteInteger(u"id", 1);
    s->AddChild(u"planet", true);
    s->AddChild(u"race", true)->WriteInteger(u"id", 2);
    auto races = s->SelectChildren(u"race", true);
    ASSERT_EQ(races->GetCount(), 2);
    int id = 0;
    races->SelectItem(1);
    races->ReadInteger(u"id", id);
    EXPECT_EQ(id, 2);
    // An index past the end does not raise by itself; the error comes with the next read.
    races->SelectItem(5);
    EXPECT_EQ(StorageErrorOf([&] { races->ReadInteger(u"id", id); }), CStorageError::kPointer);
    s->RemoveChildren(u"race", true);
    auto left = s->SelectChildren(u"race", true);
    ASSERT_EQ(left->GetCount(), 1);
    left->SelectItem(0);
    left->ReadInteger(u"id", id);
    // Of the races 1 and 2 only the first is removed, so 2 is left; the binary storage would have
    // removed both.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(s->SelectChildren(u"none", true)->GetCount(), 0);
}

TEST(XMLWrapper, OwnTextIsTheDirectTextAndSettingItKeepsChildren) {
    ScratchDir dir;
    auto s = Open(dir, "<scenario>Home<from>A</from><to>B</to></scenario>");
    std::u16string text;
    s->GetText(text);
    // The texts of the children are not joined in, so the result is not "HomeAB".
    EXPECT_EQ(text, u"Home");
    s->SetText(std::u16string(u"Away"));
    s->GetText(text);
    EXPECT_EQ(text, u"Away");
    EXPECT_EQ(s->SelectChildren(u"from", true)->GetCount(), 1);
    EXPECT_EQ(s->SelectChildren(u"to", true)->GetCount(), 1);
}

TEST(XMLWrapper, OpeningFailures) {
    ScratchDir dir;
    auto other = dir / "other.xml";
    WriteText(other, "<game/>");
    // This file is well formed, so the refusal rests on the root name alone.
    EXPECT_EQ(MessageOf([&] { CXMLWrapper s(other, u"scenario"); }),
              "Incorrect format of the scenario file \"" + other.string() + "\"");
    auto broken = dir / "broken.xml";
    WriteText(broken, "<scenario><a></scenario>");
    EXPECT_EQ(MessageOf([&] { CXMLWrapper s(broken, u"scenario"); }), "Start-end tags mismatch");
    EXPECT_EQ(MessageOf([&] { CXMLWrapper s(dir / "none.xml", u"scenario"); }), "File was not found");
}

// A text XML cannot hold as it stands is refused, never cut or changed.
TEST(XMLWrapper, TextsThatCannotBeWrittenWholeAreRefused) {
    ScratchDir dir;
    auto s = Open(dir, "<scenario><page>old</page></scenario>");
    // Built from a number because a string literal does not accept a lone surrogate as an escape.
    const std::u16string lone(1, char16_t(0xD800));
    const std::u16string trail(1, char16_t(0xDC00));
    // The rows with a NUL pass the length explicitly, since the text would otherwise end at the
    // NUL. Byte 98 has no character in Windows-1251.
    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"NUL in a wide value", [&] { s->WriteString(u"name", std::u16string(u"ab\0cd", 5)); }},
        {"NUL in a narrow value", [&] { s->WriteString(u"name", std::string("ab\0cd", 5)); }},
        {"byte without a character", [&] { s->WriteString(u"name", std::string("a\x98")); }},
        {"lone high surrogate", [&] { s->WriteString(u"name", u"a" + lone); }},
        {"lone low surrogate", [&] { s->WriteString(u"name", trail + u"a"); }},
        {"reversed pair", [&] { s->WriteString(u"name", trail + lone); }},
        {"NUL in a node text", [&] { s->SetText(std::u16string(u"x\0y", 3)); }},
        {"byte without a character in a node text", [&] { s->SetText(std::string("\x98")); }},
    };
    // Set beforehand so that each refused write can be shown to leave the old value in place.
    s->WriteString(u"name", std::u16string(u"kept"));
    for (const auto& c : cases) {
        EXPECT_NE(MessageOf(c.write).find("cannot be written to an XML file"), std::string::npos) << c.what;
        std::u16string name;
        s->ReadString(u"name", name);
        EXPECT_EQ(name, u"kept") << c.what;
    }
    // Whole pairs and every letter of the code page are written as they are.
    s->WriteString(u"name", std::u16string(u"\U0001F600 \u0416"));
    std::u16string back;
    s->ReadString(u"name", back);
    // U+1F600 needs two surrogates in UTF-16, and as a whole pair in the right order it must pass
    // the check that refuses lone ones.
    EXPECT_EQ(back, u"\U0001F600 \u0416");
}

TEST(XMLWrapper, UpdateOfAMissingFileStartsFromTheTemplateAndWritesOnlyOnSave) {
    ScratchDir dir;
    auto path = dir / "new.xml";
    {
        CXMLWrapper s(path, u"scenario", kTemplate);
        s.WriteString(u"name", std::u16string(u"New"));
        { auto view = s.AddChild(u"races", true); }
        // The edits so far live in memory, so an update dropped before Save creates no file.
        EXPECT_FALSE(std::filesystem::exists(path));
        s.Save();
    }
    CXMLWrapper back(path, u"scenario");
    std::u16string name;
    back.ReadString(u"name", name);
    EXPECT_EQ(name, u"New");
    EXPECT_TRUE(back.SelectNode(u"races", true));
}

TEST(XMLWrapper, UpdateNeverReplacesAMalformedFile) {
    ScratchDir dir;
    auto path = dir / "hand-edited.xml";
    WriteText(path, "<scenario><races></scenario>");
    auto before = ReadBytes(path);
    // The template stands in for a missing file only. Falling back to it here would let the next
    // Save overwrite the broken but still repairable text.
    EXPECT_EQ(MessageOf([&] { CXMLWrapper s(path, u"scenario", kTemplate); }), "Start-end tags mismatch");
    EXPECT_EQ(ReadBytes(path), before);
}

TEST(XMLWrapper, StorageOpenedForReadingNeverWrites) {
    ScratchDir dir;
    auto path = dir / "r.xml";
    WriteText(path, "<scenario/>");
    auto before = ReadBytes(path);
    {
        CXMLWrapper s(path, u"scenario");
        s.WriteInteger(u"order", 4);
        // Save on a storage opened without a template raises nothing and leaves the file alone,
        // although the write before it was accepted in memory.
        s.Save();
    }
    EXPECT_EQ(ReadBytes(path), before);
}

// Macro operations of the console's trees and editor on real files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "client/console/ConsoleMacros.h"
#include "client/console/ConsoleObjectsModel.h"
#include "client/console/tests/ConsoleTestSupport.h"
#include "client/script/ObjectsAccess.h"

namespace {

// Each test gets a fresh temporary folder and an empty macro map, so numbering starts again at
// macro1 and no file of one test is seen by another. QTemporaryDir removes the folder when the
// fixture is destroyed.
class ConsoleMacrosTest : public ::testing::Test {
protected:
    std::u16string Folder() const { return dir.path().toStdU16String(); }
    // The path at which a macro's file is expected: its cleaned lower-case name plus the
    // extension, directly in the test's folder.
    QString File(const QString& name) const { return dir.path() + u'/' + name + QStringLiteral(".mcr"); }

    QTemporaryDir dir;
    MACRO_MAP macros;
};

}  // namespace

// The count of 1 for getconsolewidth shows both that the console's own functions are in the list
// and that merging them in makes no duplicates.
TEST_F(ConsoleMacrosTest, NamesAreSortedAndLeaveOutExtfunc) {
    const auto functions = ConsoleMacros::FunctionNames();
    EXPECT_TRUE(std::is_sorted(functions.begin(), functions.end()));
    EXPECT_EQ(std::count(functions.begin(), functions.end(), u"extfunc"), 0);
    EXPECT_EQ(std::count(functions.begin(), functions.end(), u"getconsolewidth"), 1);
    EXPECT_FALSE(ConsoleMacros::VariableNames().empty());
}

// The flag picks the kind of macro: false gives a procedure, true a function. Procedures and
// functions share one numbering, so with macro1 taken the next one is macro2 although its kind
// differs.
TEST_F(ConsoleMacrosTest, NewMacrosTakeTheFirstFreeNumber) {
    EXPECT_EQ(N(ConsoleMacros::Create(macros, false, Folder())), "macro1");
    EXPECT_EQ(N(ConsoleMacros::Create(macros, true, Folder())), "macro2");
    EXPECT_TRUE(QFile::exists(File(QStringLiteral("macro1"))));
    EXPECT_EQ(ConsoleMacros::MacroNames(macros), (std::vector<std::u16string>{u"macro1", u"macro2"}));
    S_MACRO macro;
    ASSERT_TRUE(ConsoleMacros::Load(macros, u"macro2", macro));
    // The template's first line carries the number just chosen, so the name in the text and the
    // key in the map agree from the start.
    EXPECT_EQ(N(macro.m_text), "func macro2()\n* new function\n* enter your code below\n\nreturn\n");
    // A folder that does not exist gives no macro and changes nothing.
    EXPECT_TRUE(
        ConsoleMacros::Create(macros, false, (dir.path() + QStringLiteral("/none/x")).toStdU16String()).empty());
    // Still the two macros from above: the empty name returned for the missing folder goes with an
    // unchanged map.
    EXPECT_EQ(ConsoleMacros::MacroNames(macros).size(), 2u);
}

// CleanName trims outer blanks, lowers the case and drops characters such as . ? * ! / and the
// backslash, so "x?*!/\y" becomes "xy". An empty result means refusal: a reserved word in any
// case, nothing left after cleaning ("..."), or a colon or inner blank, which are not dropped but
// make the whole label invalid.
TEST_F(ConsoleMacrosTest, LabelsAreCleanedAndReservedWordsRefused) {
    struct Case {
        std::u16string label;
        std::string name;
    };
    for (const Case& c : {Case{u"  Hello ", "hello"}, Case{u"a.b", "ab"}, Case{u"x?*!/\\y", "xy"}, Case{u"PROC", ""},
                          Case{u"func", ""}, Case{u"", ""}, Case{u"...", ""}, Case{u"a:b", ""}, Case{u"two words", ""}})
        EXPECT_EQ(N(ConsoleMacros::CleanName(c.label)), c.name) << N(c.label);
}

// A rename has to change three things together: the file's name, the map's key and the name in the
// first line of the text. The label is cleaned first, so "My.Tool" arrives as "mytool" and newName
// tells the caller what was really used.
TEST_F(ConsoleMacrosTest, RenameMovesTheFileAndTheMapEntry) {
    ConsoleMacros::Create(macros, false, Folder());
    ConsoleMacros::Create(macros, false, Folder());
    std::u16string newName;
    ASSERT_TRUE(ConsoleMacros::Rename(macros, u"macro1", u"My.Tool", Folder(), newName));
    EXPECT_EQ(N(newName), "mytool");
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("macro1"))));
    EXPECT_TRUE(QFile::exists(File(QStringLiteral("mytool"))));
    S_MACRO macro;
    ASSERT_TRUE(ConsoleMacros::Load(macros, u"mytool", macro));
    // A search from position 0 that must return 0 is a prefix test: the header line has to name
    // the macro as it is now called.
    EXPECT_EQ(N(macro.m_text).rfind("proc mytool", 0), 0u);
    EXPECT_FALSE(ConsoleMacros::Exists(macros, u"macro1"));
    // Refused: a reserved word, another macro's name, an unknown macro.
    for (const std::u16string label : {u"Proc", u"macro2", u"MACRO2"})
        EXPECT_FALSE(ConsoleMacros::Rename(macros, u"mytool", label, Folder(), newName)) << N(label);
    // An unknown source name is refused even though the new label is valid and free.
    EXPECT_FALSE(ConsoleMacros::Rename(macros, u"gone", u"other", Folder(), newName));
    // After four refusals the map is as the one successful rename left it. "MACRO2" was refused
    // because the clash is tested without regard to case.
    EXPECT_EQ(ConsoleMacros::MacroNames(macros), (std::vector<std::u16string>{u"macro2", u"mytool"}));
}

// Walks one macro through its life: stored, emptied, deleted, and then asked for again when it is
// gone.
TEST_F(ConsoleMacrosTest, EmptyDeleteAndStore) {
    ConsoleMacros::Create(macros, false, Folder());
    S_MACRO macro;
    ASSERT_TRUE(ConsoleMacros::Load(macros, u"macro1", macro));
    ConsoleMacros::Store(macros, macro, u"proc macro1\nprint 1");
    S_MACRO stored;
    // Reads the file straight into a separate S_MACRO, past the map, to show that Store writes to
    // disk and not just to memory.
    ASSERT_TRUE(stored.Load(File(QStringLiteral("macro1")).toStdU16String()));
    EXPECT_EQ(N(stored.m_text), "proc macro1\nprint 1");
    // Now the same text through the map, under a name in capitals: the lookup ignores case.
    ASSERT_TRUE(ConsoleMacros::Load(macros, u"MACRO1", stored));
    // Storing new text leaves the macro marked for compiling, so code compiled from the old text
    // is not taken as current.
    EXPECT_EQ(stored.m_needsCompile, 1);
    EXPECT_EQ(N(stored.m_text), "proc macro1\nprint 1");

    // Empty clears the text but keeps the macro, which is why Load still succeeds after it. Delete
    // removes both the file and the map entry.
    EXPECT_TRUE(ConsoleMacros::Empty(macros, u"macro1"));
    ASSERT_TRUE(ConsoleMacros::Load(macros, u"macro1", stored));
    EXPECT_TRUE(stored.m_text.empty());
    EXPECT_TRUE(ConsoleMacros::Delete(macros, u"macro1"));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("macro1"))));
    EXPECT_FALSE(ConsoleMacros::Exists(macros, u"macro1"));
    // Once the entry is gone both operations report false instead of creating the macro again.
    EXPECT_FALSE(ConsoleMacros::Empty(macros, u"macro1"));
    EXPECT_FALSE(ConsoleMacros::Delete(macros, u"macro1"));
}

namespace {

// A script object with a method, a plain member, a nested container member and
// a member that points back at itself.
class CTestObject : public IObjectsAccess {
public:
    explicit CTestObject(int type, bool container) : m_type(type), m_container(container) {}
    // Names the members as text elements of an array. An object without a nested one lists just
    // count, so it is a leaf, and the walk over the object tree ends there.
    void GetMembers(S_VARIABLE& result) override {
        result = S_VARIABLE(VK_ARRAY);
        result.GetElements() =
            m_nested ? std::vector<std::u16string>{u"count", u"items", u"self"} : std::vector<std::u16string>{u"count"};
    }
    // Methods are given as ready signatures, and the tree shows the text unchanged.
    void GetMethods(S_VARIABLE& result) override {
        result = S_VARIABLE(VK_ARRAY);
        result.GetElements() = {u"add(a)"};
    }
    // Objects are handed out as IBasicAccess pointers, the same form in which the test registers
    // its roots. A name other than items and self, count included, gives the number 1, a value
    // with nothing below it.
    void GetMember(S_VARIABLE& result, const std::u16string& name) override {
        if (name == u"items")
            result = S_VARIABLE(static_cast<IBasicAccess*>(m_nested));
        else if (name == u"self")
            result = S_VARIABLE(static_cast<IBasicAccess*>(this));
        else
            result = S_VARIABLE(1.0f);
    }
    bool IsContainer() override { return m_container; }
    int GetObjectType() override { return m_type; }
    // Not owned: the test keeps both objects on its stack. While it is null, items and self are
    // left out of the member list.
    CTestObject* m_nested = nullptr;

private:
    int m_type;
    bool m_container;
};

// Turns the tree into lines depth first, a parent before its children, with one blank of indent
// for each level. "  planet (item)" therefore sits two levels below its root.
std::vector<std::string> Flatten(const std::vector<S_OBJECTNODE>& nodes, const std::string& indent = "") {
    std::vector<std::string> lines;
    for (const auto& n : nodes) {
        lines.push_back(indent + N(n.text));
        for (auto& l : Flatten(n.children, indent + " ")) lines.push_back(l);
    }
    return lines;
}

}  // namespace

// The nested list says it is a container of type 7, so its line gets "[]" and its first child is
// the element type registered for 7, with that object's own method and member below. The list's
// own method and member follow after it.
TEST(ConsoleObjectsModel, DescribesMethodsMembersAndElementTypes) {
    CTestObject element(0, false), list(7, true), root(0, false);
    root.m_nested = &list;
    S_SCRIPTOBJECTS objects;
    objects.roots.emplace_back(u"game", S_VARIABLE(static_cast<IBasicAccess*>(&root)));
    objects.roots.emplace_back(u"plain", S_VARIABLE(2.0f));
    // The key has to equal what the list returns from GetObjectType; that match is how the model
    // finds what the container holds.
    objects.elementTypes[7] = {u"planet", S_VARIABLE(static_cast<IBasicAccess*>(&element))};
    const auto lines = Flatten(ConsoleObjectsModel::Describe(objects));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "game");
    EXPECT_EQ(lines[1], " add(a)");
    EXPECT_EQ(lines[2], " count");
    EXPECT_EQ(lines[3], " items[]");
    EXPECT_EQ(lines[4], "  planet (item)");
    EXPECT_EQ(lines[5], "   add(a)");
    EXPECT_EQ(lines[6], "   count");
    EXPECT_EQ(lines[7], "  add(a)");
    EXPECT_EQ(lines[8], "  count");
    EXPECT_EQ(lines[9], " self");
    // The member pointing back ends at the depth limit instead of recursing for ever.
    EXPECT_LT(lines.size(), 200u);
    // A plain number has no children, so the second root is one line and closes the list.
    EXPECT_EQ(lines.back(), "plain");
}

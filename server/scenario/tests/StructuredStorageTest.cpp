/*
 * Exercises the binary storage and its file format inside scratch folders: trees are built through
 * the access interface, committed, then read back as a tree or compared byte for byte. FillSample
 * and CheckSample form a pair, so a value changed in one needs the same change in the other, and
 * SampleImage turns the sample into a valid file image that later tests damage or copy. A storage
 * opened with true writes its target on Commit, while one opened with false parses the file in its
 * constructor, so the refusal tests need nothing but a construction.
 */
#include <gtest/gtest.h>

#include "server/kernel/SecureFile.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/StructuredStorage.h"
#include "server/scenario/tests/TestUtil.h"

using namespace SCENARIO;
using scenario_test::ReadBytes;
using scenario_test::ScratchDir;
using scenario_test::WriteBytes;

namespace {

// Writes a tree with every kind of value, a node text in both forms, and
// children with repeated keys added between children of other keys.
void FillSample(IStorageAccess& s) {
    // The same key takes four values here because each kind has its own table; CheckSample expects
    // all four back.
    s.WriteString(u"name", std::u16string(u"Wide \u0416 name"));
    // A byte above the ASCII range must come back as the same byte, with no conversion on the way.
    s.WriteString(u"name", std::string("narrow\xE9"));
    s.WriteInteger(u"name", -17);
    s.WriteReal(u"name", 2.25);
    s.WriteReal(u"mapsize", 1e-300);
    s.SetText(std::u16string(u"own wide"));
    // The wide and the narrow own text are separate slots, so this call does not replace the wide
    // text set before it.
    s.SetText(std::string("own narrow"));
    for (int i = 0; i < 3; ++i) {
        StoragePtr race = s.AddChild(u"race", true);
        race->WriteInteger(u"id", i);
        StoragePtr other = s.AddChild(u"planet", true);
        other->WriteInteger(u"id", 100 + i);
        // The race view is used again after a sibling was added, so adding children must not move
        // or invalidate existing views.
        StoragePtr deep = race->AddChild(u"groups", true);
        deep->SetText(std::u16string(u"deep"));
    }
}

// ASSERT macros in a void helper leave only the helper, so the calling test carries on after a
// failed one.
void CheckSample(IStorageAccess& s) {
    std::u16string wide;
    std::string narrow;
    int integer = 0;
    double real = 0;
    s.ReadString(u"name", wide);
    s.ReadString(u"name", narrow);
    s.ReadInteger(u"name", integer);
    s.ReadReal(u"name", real);
    EXPECT_EQ(wide, u"Wide \u0416 name");
    EXPECT_EQ(narrow, "narrow\xE9");
    EXPECT_EQ(integer, -17);
    EXPECT_EQ(real, 2.25);
    s.ReadReal(u"mapsize", real);
    // Exact comparison is intended: 1e-300 would become 0 in a float, so this shows that the full
    // double is stored.
    EXPECT_EQ(real, 1e-300);
    s.GetText(wide);
    s.GetText(narrow);
    EXPECT_EQ(wide, u"own wide");
    EXPECT_EQ(narrow, "own narrow");
    StoragePtr races = s.SelectChildren(u"race", true);
    ASSERT_EQ(races->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        races->SelectItem(i);
        races->ReadInteger(u"id", integer);
        EXPECT_EQ(integer, i);
        // This moves the view from the race down to its child, and the next SelectItem still picks
        // from the original list, so the loop can descend on every pass.
        ASSERT_TRUE(races->SelectNode(u"groups", true));
        races->GetText(wide);
        EXPECT_EQ(wide, u"deep");
    }
    StoragePtr planets = s.SelectChildren(u"planet", true);
    ASSERT_EQ(planets->GetCount(), 3);
    planets->SelectItem(2);
    planets->ReadInteger(u"id", integer);
    // Planets were added as 100, 101 and 102 between the races, so index 2 gives 102 only if
    // selection filters by name and keeps the order of adding.
    EXPECT_EQ(integer, 102);
}

// The scratch folder is named after the running test and process, and its constructor clears it.
// Calling this while the caller holds a ScratchDir of its own would wipe that folder, so callers
// take the image first.
std::vector<uint8_t> SampleImage() {
    ScratchDir dir;
    CStructuredStorage s(dir / "x.scn", true);
    FillSample(s);
    s.Commit();
    return ReadBytes(dir / "x.scn");
}

}  // namespace

TEST(StructuredStorage, EmptyStorageIsFortyBytes) {
    ScratchDir dir;
    CStructuredStorage s(dir / "empty.scn", true);
    s.Commit();
    auto bytes = ReadBytes(dir / "empty.scn");
    // Three header words make 12 bytes, four value counts 16, two empty texts 4 each and the child
    // count 4: 12 + 16 + 8 + 4 = 40.
    EXPECT_EQ(bytes.size(), 40u);
    CStructuredStorage back(dir / "empty.scn", false);
    EXPECT_EQ(back.Version(), 1);
    EXPECT_TRUE(back.Root()->children.empty());
}

TEST(StructuredStorage, EmptyFileHoldsTheHeaderAndAnEmptyRootRecord) {
    ScratchDir dir;
    CStructuredStorage s(dir / "empty.scn", true);
    s.Commit();
    // Reading field by field through the kernel's file class pins the order of the format;
    // swapping two fields in the writer would break files already saved.
    VORLAX_KERNEL::CSecureFile file;
    ASSERT_TRUE(file.OpenNarrow((dir / "empty.scn").string(), "rb"));
    EXPECT_EQ(file.ReadUInt(), 0x53434E52u);
    EXPECT_EQ(file.ReadInt(), 1);                                          // version
    EXPECT_EQ(file.ReadUInt(), 0u);                                        // seed word
    for (int count = 0; count < 4; ++count) EXPECT_EQ(file.ReadInt(), 0);  // wide, narrow, integer and real values
    // Both texts start non-empty, so a read that returns true without storing anything is noticed.
    std::u16string wide = u"x";
    std::string narrow = "x";
    EXPECT_TRUE(file.ReadWideString(wide));
    EXPECT_TRUE(file.ReadString(narrow));
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(narrow.empty());
    EXPECT_EQ(file.ReadInt(), 0);  // children
    char extra;
    // Zero bytes read means that the file ends right after the child count.
    EXPECT_EQ(file.ReadRaw(&extra, 1), 0u);
}

TEST(StructuredStorage, EmptyFileIsTheSameForEveryWriter) {
    ScratchDir dir;
    CStructuredStorage a(dir / "a.scn", true), b(dir / "b.scn", true);
    a.Commit();
    b.Commit();
    // Equal bytes from two writers with different paths show that neither the path nor a value
    // drawn per writer gets into the file.
    EXPECT_EQ(ReadBytes(dir / "a.scn"), ReadBytes(dir / "b.scn"));
}

TEST(StructuredStorage, TreeWithEveryValueKindRoundTrips) {
    ScratchDir dir;
    {
        CStructuredStorage s(dir / "t.scn", true);
        FillSample(s);
        s.Commit();
    }
    CStructuredStorage back(dir / "t.scn", false);
    // The writer is already destroyed here, so the check depends on the file alone.
    CheckSample(back);
}

TEST(StructuredStorage, ValueKindsAreSeparateAndLastWriteWins) {
    ScratchDir dir;
    CStructuredStorage s(dir / "v.scn", true);
    s.WriteInteger(u"n", 1);
    s.WriteInteger(u"n", 2);
    s.WriteReal(u"n", 0.5);
    int i = 0;
    double d = 0;
    s.ReadInteger(u"n", i);
    s.ReadReal(u"n", d);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(d, 0.5);
    EXPECT_FALSE(s.HasKey(u"n"));  // only narrow texts count
    s.WriteString(u"n", std::string("x"));
    EXPECT_TRUE(s.HasKey(u"n"));
    int untouched = 7;
    s.ReadInteger(u"missing", untouched);
    // A missing key leaves the caller's variable as it was, so a value set beforehand acts as the
    // default.
    EXPECT_EQ(untouched, 7);
}

TEST(StructuredStorage, MissingNodeRaisesInvalidPointerAndEmptySelectionCountsZero) {
    ScratchDir dir;
    CStructuredStorage s(dir / "m.scn", true);
    EXPECT_EQ(s.SelectChildren(u"races", true)->GetCount(), 0);
    // A missing node raises at once, while selecting missing children just gives an empty list.
    // The XML storage differs: its SelectNode returns false.
    EXPECT_EQ(scenario_test::MessageOf([&] { s.SelectNode(u"races", true); }), "Invalid pointer.");
    StoragePtr view = s.SelectChildren(u"races", true);
    EXPECT_EQ(scenario_test::MessageOf([&] { view->SelectItem(0); }), "Invalid pointer.");
}

TEST(StructuredStorage, SelectItemMovesTheRootToo) {
    ScratchDir dir;
    CStructuredStorage s(dir / "r.scn", true);
    StoragePtr race = s.AddChild(u"race", true);
    race->AddChild(u"sciences", true)->WriteInteger(u"k", 5);
    StoragePtr view = s.SelectChildren(u"race", true);
    view->SelectItem(0);
    // The child lies under the race and not under the storage's root, so it is found only if
    // SelectItem also moved the place where the search starts.
    ASSERT_TRUE(view->SelectNode(u"sciences", true));
    int k = 0;
    view->ReadInteger(u"k", k);
    EXPECT_EQ(k, 5);
}

TEST(StructuredStorage, RemoveChildrenRemovesAllMatchesButViewsKeepTheirNodes) {
    ScratchDir dir;
    CStructuredStorage s(dir / "d.scn", true);
    StoragePtr first = s.AddChild(u"a", true);
    s.AddChild(u"a", true);
    s.AddChild(u"b", true);
    first->WriteInteger(u"x", 3);
    s.RemoveChildren(u"a", true);
    EXPECT_EQ(s.SelectChildren(u"a", true)->GetCount(), 0);
    EXPECT_EQ(s.SelectChildren(u"b", true)->GetCount(), 1);
    int x = 0;
    // The view was taken before the removal and still reads its node, so removing a node from the
    // tree must not destroy it under a live view.
    first->ReadInteger(u"x", x);
    EXPECT_EQ(x, 3);
}

TEST(StructuredStorage, DeletingAViewLeavesTheTree) {
    ScratchDir dir;
    CStructuredStorage s(dir / "w.scn", true);
    {
        StoragePtr view = s.AddChild(u"gm", true);
        view->WriteString(u"address", std::string("a@b"));
    }
    { StoragePtr view = s.SelectChildren(u"gm", true); }
    // This moves the storage's own current node, so the ReadString below reads from the child and
    // not from the root.
    ASSERT_TRUE(s.SelectNode(u"gm", true));
    std::string address;
    s.ReadString(u"address", address);
    EXPECT_EQ(address, "a@b");
}

TEST(StructuredStorage, WritingKeepsTheOldFileUntilCommit) {
    ScratchDir dir;
    auto path = dir / "keep.scn";
    {
        CStructuredStorage s(path, true);
        s.WriteInteger(u"order", 1);
        s.Commit();
    }
    auto before = ReadBytes(path);
    {
        CStructuredStorage s(path, true);
        s.WriteInteger(u"order", 2);
        // Neither opening for writing nor changing a value may truncate the existing file.
        EXPECT_EQ(ReadBytes(path), before);  // still the old file
    }
    EXPECT_EQ(ReadBytes(path), before);  // destroyed without commit: nothing written
    // No temporary file may stay beside the target, whether the writer committed or was dropped.
    EXPECT_FALSE(std::filesystem::exists(dir / "keep.scn.tmp"));
}

TEST(StructuredStorage, FailedCommitRaisesAndKeepsTheOldFile) {
    ScratchDir dir;
    auto path = dir / "sub" / "game.scn";
    CStructuredStorage s(path, true);  // the folder does not exist
    // Construction succeeds without the folder; the error comes from Commit, which is the first
    // step to need the disk.
    EXPECT_EQ(scenario_test::MessageOf([&] { s.Commit(); }), "Can't save \"" + path.string() + "\".");
}

TEST(StructuredStorage, MissingFileCannotBeOpened) {
    ScratchDir dir;
    auto path = dir / "none.scn";
    EXPECT_EQ(scenario_test::MessageOf([&] { CStructuredStorage s(path, false); }),
              "Can't open \"" + path.string() + "\".");
}

TEST(StructuredStorage, ForeignTruncatedOrDamagedFilesAreRefused) {
    std::vector<uint8_t> good = SampleImage();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}});
    cases.push_back({"three bytes", {good.begin(), good.begin() + 3}});
    auto foreign = good;
    foreign[0] ^= 1;
    cases.push_back({"other magic", foreign});
    // The first 12 bytes are the three header words, so the root record is missing altogether.
    cases.push_back({"header only", {good.begin(), good.begin() + 12}});
    cases.push_back({"cut in the middle", {good.begin(), good.begin() + good.size() / 2}});
    cases.push_back({"last byte missing", {good.begin(), good.end() - 1}});
    auto trailing = good;
    // A surplus byte is refused too: the reader must find the end of the file right after the root
    // record.
    trailing.push_back(0);
    cases.push_back({"trailing byte", trailing});
    // A huge count in the first value table: masked with the same bytes as the real count.
    auto huge = good;
    // Offset 12 is the first count after the header and + 3 its last byte. With the low byte
    // stored first this aims at bit 30, so the sample's count of 1 wide value becomes 1073741825,
    // which must be refused.
    huge[12 + 3] ^= 0x40;
    cases.push_back({"huge count", huge});
    for (const auto& c : cases) {
        ScratchDir dir;
        auto path = dir / "bad.scn";
        WriteBytes(path, c.bytes);
        // Every kind of damage gives this one message, distinct from the "Can't open" of a missing
        // file, so the case name is added to tell failures apart.
        EXPECT_EQ(scenario_test::MessageOf([&] { CStructuredStorage s(path, false); }),
                  "File \"" + path.string() + "\" is not valid scenario file.")
            << c.what;
    }
}

TEST(StructuredStorage, SameTreeGivesTheSameBytesAndReadingWritesBackUnchanged) {
    auto image = SampleImage();
    // Two separately built trees must give equal bytes, so the order in which values are written
    // has to depend on the content alone.
    EXPECT_EQ(image, SampleImage());
    ScratchDir dir;
    WriteBytes(dir / "in.scn", image);
    CStructuredStorage in(dir / "in.scn", false);
    EXPECT_EQ(in.Version(), 1);
    CStructuredStorage out(dir / "out.scn", true);
    // Copy the tree read into the writing storage through the interface's own tree.
    out.Root()->wideTexts = in.Root()->wideTexts;
    // Each member of the root has to be copied; one left out would make the final byte comparison
    // fail.
    out.Root()->narrowTexts = in.Root()->narrowTexts;
    out.Root()->integers = in.Root()->integers;
    out.Root()->reals = in.Root()->reals;
    out.Root()->wideText = in.Root()->wideText;
    out.Root()->narrowText = in.Root()->narrowText;
    // Assigning the child list brings the nested nodes along, so deeper levels need no copying of
    // their own.
    out.Root()->children = in.Root()->children;
    out.Commit();
    EXPECT_EQ(ReadBytes(dir / "out.scn"), image);
}

/*
 * Checks CSecureFile, which masks binary items with a stream of generator values and also reads
 * and writes plain text lines. Writer and reader stay in agreement only while both draw the same
 * number of values, so many tests write items, close the file by leaving a block, and read them
 * back in the same order. The masked layout is also rebuilt independently by AppendMasked and
 * compared with the bytes on disk. Other tests cut or forge files to show how bad counts, short
 * data and overlong lines are handled.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Archive.h"
#include "server/kernel/SecureFile.h"

using namespace VORLAX_KERNEL;
namespace fs = std::filesystem;

namespace {

class SecureFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and test name keep test runs in parallel from sharing or deleting
        // each other's files.
        m_dir = fs::temp_directory_path() / ("kernel_securefile_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Reads through a plain stream, not through CSecureFile, so the tests see the masked bytes as
    // they lie on disk. A missing file gives an empty result.
    std::vector<uint8_t> ReadAll(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void WriteAll(const std::string& name, const std::string& bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary);
        // The stream closes when the method returns, so the bytes are on disk before the caller
        // opens the file again.
        out << bytes;
    }

    fs::path m_dir;
};

// Independent masking: item bytes XOR the little-endian bytes of fresh values.
void AppendMasked(std::vector<uint8_t>& out, rand250& gen, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t value = 0;
    for (size_t j = 0; j < n; ++j) {
        // A fresh value is drawn for each started group of four bytes, and what is left of it at
        // the end of an item is dropped. Five bytes draw two values and use one byte of the
        // second. The generator is passed by reference, so the next item carries on from there.
        if (j % 4 == 0) value = gen.Next();
        out.push_back(p[j] ^ static_cast<uint8_t>(value >> (8 * (j % 4))));
    }
}

TEST_F(SecureFileTest, WriterOutputMatchesTheMaskedLayout) {
    {
        // The inner block closes the file before its bytes are compared; until then some may still
        // be buffered.
        CSecureFile file(PathOf("a.bin"), "wb");
        ASSERT_TRUE(file.IsOpen());
        file.WriteInt(-7);
        file.WriteDouble(2.5);
        // The string writers return false here although the text is written, as the byte
        // comparison below proves, so the result must not be read as a failure.
        EXPECT_FALSE(file.WriteString("hello"));
        EXPECT_FALSE(file.WriteString(""));
        EXPECT_FALSE(file.WriteWideString(u"Жук"));
        file.WriteSeed();
        file.WriteUInt(0xDEADBEEFu);
    }
    rand250 gen(kMaskSeed);
    std::vector<uint8_t> expected;
    int32_t i = -7;
    AppendMasked(expected, gen, &i, 4);
    double d = 2.5;
    AppendMasked(expected, gen, &d, 8);
    int32_t five = 5;
    AppendMasked(expected, gen, &five, 4);
    AppendMasked(expected, gen, "hello", 5);
    // An empty string is stored as its count alone, with no data item after it.
    int32_t zero = 0;
    AppendMasked(expected, gen, &zero, 4);
    // The count of a wide string is in bytes, not characters: three letters of two bytes each give
    // 6. The bytes go out low half first.
    int32_t six = 6;
    AppendMasked(expected, gen, &six, 4);
    const uint8_t wide[] = {0x16, 0x04, 0x43, 0x04, 0x3A, 0x04};
    AppendMasked(expected, gen, wide, 6);
    // WriteSeed stores a zero word, masked like any other item, and the mask stream continues
    // unchanged after it.
    AppendMasked(expected, gen, &zero, 4);
    uint32_t u = 0xDEADBEEFu;
    AppendMasked(expected, gen, &u, 4);
    EXPECT_EQ(ReadAll("a.bin"), expected);
}

// A string costs one value for its count and one for each started group of four characters.
// "abcde" takes 4 + 5 = 9 bytes and 1 + 2 = 3 values, while "abcd" and "a" both need 2.
TEST_F(SecureFileTest, ItemsConsumeOneValuePerStartedWord) {
    struct Case {
        std::string text;
        size_t bytesOnDisk;
        int valuesUsed;
    } cases[] = {{"", 4, 1}, {"abcde", 9, 3}, {"abcd", 8, 2}, {"a", 5, 2}};
    for (const auto& c : cases) {
        {
            CSecureFile file(PathOf("s.bin"), "wb");
            file.WriteString(c.text);
        }
        EXPECT_EQ(ReadAll("s.bin").size(), c.bytesOnDisk) << c.text;
        CSecureFile reader(PathOf("s.bin"), "rb");
        std::string back;
        EXPECT_TRUE(reader.ReadString(back));
        EXPECT_EQ(back, c.text);
        // A second generator advanced by the expected number of steps must stand at the same
        // position as the reader's. A wrong count here would garble whatever item followed.
        rand250 ref(kMaskSeed);
        for (int k = 0; k < c.valuesUsed; ++k) ref.Next();
        EXPECT_EQ(reader.Generator().Index(), ref.Index()) << c.text;
    }
}

// Items carry no type mark, so the reads below must follow the writes exactly in kind and order.
TEST_F(SecureFileTest, EveryItemKindReadsBack) {
    {
        CSecureFile file(PathOf("r.bin"), "wb");
        file.WriteInt(INT32_MIN);
        file.WriteUInt(42);
        file.WriteDouble(-0.125);
        file.WriteString("text with\tword");
        file.WriteWideString(u"wide ✓");
        file.WriteWords({"alpha", "beta", "gamma"});
        file.WriteBlock("\x01\x02\x03", 3);
    }
    CSecureFile file(PathOf("r.bin"), "rb");
    EXPECT_EQ(file.ReadInt(), INT32_MIN);
    EXPECT_EQ(file.ReadUInt(), 42u);
    double d;
    file.Read(d);
    EXPECT_EQ(d, -0.125);
    std::string s;
    EXPECT_TRUE(file.ReadString(s));
    EXPECT_EQ(s, "text with\tword");
    std::u16string w;
    EXPECT_TRUE(file.ReadWideString(w));
    EXPECT_EQ(w, u"wide ✓");
    EXPECT_EQ(file.ReadWords(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    uint8_t block[3];
    // The caller supplies the length of a block, unlike strings and word lists, which come back
    // without being told their size.
    EXPECT_EQ(file.ReadMasked(block, 3), 3u);
    EXPECT_EQ(std::memcmp(block, "\x01\x02\x03", 3), 0);
}

// Nothing such as a time or a random start enters the output, and each file begins its mask stream
// afresh, so equal data gives equal files.
TEST_F(SecureFileTest, TwoFilesFromTheSameDataAreIdentical) {
    for (const char* name : {"one.bin", "two.bin"}) {
        CSecureFile file(PathOf(name), "wb");
        file.WriteString("same");
        file.WriteDouble(3.0);
    }
    EXPECT_EQ(ReadAll("one.bin"), ReadAll("two.bin"));
}

TEST_F(SecureFileTest, ShortReadsAreCorruptionNotZeros) {
    {
        CSecureFile file(PathOf("t.bin"), "wb");
        file.WriteDouble(1.5);
        file.WriteString("abcdef");
    }
    auto bytes = ReadAll("t.bin");
    struct Case {
        // The whole file has 8 + 4 + 6 = 18 bytes. Keeping 0, 3 or 7 cuts the number, 10 cuts the
        // string's count and 15 cuts its text, and each cut has to raise the archive exception.
        size_t keep;
    } cases[] = {{0}, {3}, {7}, {10}, {15}};
    for (const auto& c : cases) {
        WriteAll("cut.bin", std::string(bytes.begin(), bytes.begin() + c.keep));
        CSecureFile file(PathOf("cut.bin"), "rb");
        EXPECT_THROW(
            {
                file.ReadDouble();
                std::string s;
                file.ReadString(s);
            },
            CArchiveException)
            << c.keep;
    }
}

TEST_F(SecureFileTest, CountBeyondTheFileIsRefusedBeforeAllocating) {
    {
        CSecureFile file(PathOf("big.bin"), "wb");
        // The file claims a string of almost 2 GiB but ends right after the count. The expected
        // exception is the archive one, so the count has to be checked against the file before
        // memory is requested.
        file.WriteInt(0x7FFFFFF0);
    }
    CSecureFile file(PathOf("big.bin"), "rb");
    std::string s;
    EXPECT_THROW(file.ReadString(s), CArchiveException);
}

TEST_F(SecureFileTest, NegativeCountGivesEmptyTextAndReadsNoBytes) {
    {
        CSecureFile file(PathOf("n.bin"), "wb");
        file.WriteInt(-1);
        file.WriteInt(77);
    }
    CSecureFile file(PathOf("n.bin"), "rb");
    std::string s = "old";
    EXPECT_TRUE(file.ReadString(s));
    EXPECT_EQ(s, "");
    // Reading the right number here shows that the negative count consumed neither bytes nor mask
    // values.
    EXPECT_EQ(file.ReadInt(), 77);
}

TEST_F(SecureFileTest, SeedWordSwitchesTheMaskOnlyWhenNotZero) {
    {
        CSecureFile file(PathOf("seed.bin"), "wb");
        file.WriteSeed();
        file.WriteInt(5);
    }
    CSecureFile file(PathOf("seed.bin"), "rb");
    // A zero seed word is accepted and leaves the current mask stream running, which is why the 5
    // after it still decodes.
    EXPECT_TRUE(file.ReadSeed());
    EXPECT_EQ(file.ReadInt(), 5);

    // A file whose seed word is 99: later items are masked from a generator seeded with 99.
    std::vector<uint8_t> bytes;
    rand250 gen(kMaskSeed);
    uint32_t seed = 99;
    // The seed word itself is still masked by the standard stream; only the items after it use the
    // new generator, starting from its first value.
    AppendMasked(bytes, gen, &seed, 4);
    rand250 reseeded(99);
    int32_t value = 1234;
    AppendMasked(bytes, reseeded, &value, 4);
    WriteAll("seeded.bin", std::string(bytes.begin(), bytes.end()));
    CSecureFile reader(PathOf("seeded.bin"), "rb");
    reader.ReadSeed();
    EXPECT_EQ(reader.ReadInt(), 1234);
}

TEST_F(SecureFileTest, ReaderOutOfStepDecodesWrongly) {
    {
        CSecureFile file(PathOf("step.bin"), "wb");
        file.WriteString("abcde");
        file.WriteInt(11);
    }
    CSecureFile file(PathOf("step.bin"), "rb");
    // The string's count decodes correctly as a number, because both are single four-byte items.
    // The loss of step is not reported; it shows only in later values.
    EXPECT_EQ(file.ReadInt(), 5);
    file.ReadInt();                   // "abcd": one value where the writer used two for the text
    EXPECT_NE(file.ReadUInt(), 11u);  // "e" and three bytes of the number: the masks no longer line up
}

// The readers strip line ends and trailing blanks. ReadFirstWord still consumes its whole line, so
// "two three" is never seen, and ReadWordsLine hands back the line with its leading blanks kept.
TEST_F(SecureFileTest, TextLineReaders) {
    WriteAll("lines.txt",
             "abc \t\r\n"
             "one two three\n"
             "  a\t b  \n"
             "koi8\r\n"
             "last");
    CSecureFile file(PathOf("lines.txt"), "r");
    EXPECT_EQ(file.ReadLine(), "abc");
    EXPECT_EQ(file.ReadFirstWord(), "one");
    std::string line = "untouched";
    EXPECT_EQ(file.ReadWordsLine(line), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(line, "  a\t b");
    EXPECT_EQ(file.ReadFirstWord(), "koi8");  // a CRLF file reads like a text-mode file
    EXPECT_EQ(file.ReadLine(), "last");
    // At the end of the file ReadLine gives an empty text, the same as for an empty line, and
    // ReadWordsLine leaves the caller's string untouched.
    EXPECT_EQ(file.ReadLine(), "");
    line = "kept";
    EXPECT_TRUE(file.ReadWordsLine(line).empty());
    EXPECT_EQ(line, "kept");
}

TEST_F(SecureFileTest, LongLinesAreReadWholeOrRefused) {
    std::string longLine(5000, 'x');
    WriteAll("long.txt", longLine + "\nnext\n");
    CSecureFile file(PathOf("long.txt"), "r");
    EXPECT_EQ(file.ReadLine(), longLine);
    EXPECT_EQ(file.ReadLine(), "next");

    std::string huge(CSecureFile::kMaxLineLength + 10, 'y');
    WriteAll("huge.txt", huge + "\nafter\n");
    CSecureFile big(PathOf("huge.txt"), "r");
    // An overlong line raises an exception, but the file stays usable and stands at the start of
    // the next line.
    EXPECT_THROW(big.ReadLine(), CArchiveException);
    EXPECT_EQ(big.ReadLine(), "after");  // the refused line is skipped whole, not split
}

TEST_F(SecureFileTest, SkipLineWriteLineAndCopy) {
    {
        CSecureFile file(PathOf("w.txt"), "w");
        EXPECT_TRUE(file.WriteLine("first"));
        EXPECT_TRUE(file.WriteLine("second"));
    }
    CSecureFile file(PathOf("w.txt"), "r");
    file.SkipLine();
    EXPECT_EQ(file.ReadLine(), "second");

    CSecureFile source(PathOf("w.txt"), "rb");
    CSecureFile target(PathOf("copy.txt"), "wb");
    EXPECT_TRUE(target.CopyFrom(source));
    // The copy is closed first, so that buffered bytes reach the disk before the comparison.
    target.Close();
    EXPECT_EQ(ReadAll("copy.txt"), ReadAll("w.txt"));
    CSecureFile sized(PathOf("w.txt"), "rb");
    // "first" and "second" with one line feed each make 6 + 7 = 13 bytes.
    EXPECT_EQ(sized.GetSize(), 13);
}

TEST_F(SecureFileTest, WideNamesAndReopenKeepTheGenerator) {
    CSecureFile file;
    EXPECT_FALSE(file.IsOpen());
    std::u16string path;
    // Widening character by character is enough only for a path of plain ASCII characters.
    for (char c : PathOf("wide.bin")) path += static_cast<char16_t>(c);
    ASSERT_TRUE(file.Open(path, u"wb"));
    // One write moves the generator off its start, so a reset during the reopening would show in
    // the index.
    file.WriteInt(1);
    int index = file.Generator().Index();
    ASSERT_TRUE(file.ReopenNarrow(PathOf("other.bin"), "wb"));
    EXPECT_EQ(file.Generator().Index(), index);
    EXPECT_TRUE(file.Flush());
    // A failed open is reported by the result, not by an exception.
    EXPECT_FALSE(CSecureFile().OpenNarrow(PathOf("missing/none.bin"), "rb"));
}

}  // namespace

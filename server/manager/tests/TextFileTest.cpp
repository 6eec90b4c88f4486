#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/manager/TextFile.h"
#include "server/manager/tests/ManagerTestSupport.h"

using namespace VORLAX_KERNEL;
using namespace managertest;

namespace {

// What the writer must make of a text: every lone LF made CR LF, one byte at a time.
std::string ToCrLf(const std::string& text) {
    std::string out;
    char last = 0;
    for (char c : text) {
        if (c == '\n' && last != '\r') out += '\r';
        out += c;
        last = c;
    }
    return out;
}

// Pieces as the stream receives them: single characters go through one path,
// longer texts through another, and a CR may end one piece while its LF
// starts the next.
struct LineEndCase {
    const char* name;
    std::vector<std::string> pieces;
    bool single;  // every piece written a character at a time
    std::string file;
};

TEST(TextFileWriter, LineFeedsReachTheFileAsCrLfWhateverThePieces) {
    const std::string big(100000, 'x');
    // Lines of every length up to a few hundred, some ending CR LF already, over several blocks.
    std::string several;
    for (size_t i = 0; several.size() < 3 * TextFileWriter::kBlock + 1000; ++i)
        several += std::string(i % 301, char('a' + i % 26)) + (i % 7 ? "\n" : "\r\n");
    // Short lines, lone CRs, CR LF and CR CR LF at every place in a run of
    // sixteen bytes and across the pieces' ends, in pieces of every size.
    std::vector<std::string> mixed;
    std::string mixedText;
    {
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t below) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % below;
        };
        while (mixedText.size() < 2 * TextFileWriter::kBlock) {
            std::string piece;
            const uint32_t size = next(4) == 0 ? 1 + next(5000) : 1 + next(60);
            for (uint32_t i = 0; i < size; ++i) {
                const uint32_t k = next(40);
                piece += k == 0 ? '\r' : k < 3 ? '\n' : char('a' + k % 26);
            }
            mixed.push_back(piece);
            mixedText += piece;
        }
    }
    const std::vector<LineEndCase> cases = {
        {"one piece", {"a\nb\r\nc\n"}, false, "a\r\nb\r\nc\r\n"},
        {"characters", {"a\nb\r\nc\n"}, true, "a\r\nb\r\nc\r\n"},
        {"CR ends a piece, LF starts the next", {"a\r", "\nb"}, false, "a\r\nb"},
        {"lone CR kept", {"a\rb\r"}, false, "a\rb\r"},
        {"line feeds only", {"\n\n", "\n"}, false, "\r\n\r\n\r\n"},
        {"CR then two LF", {"\r\n\n"}, false, "\r\n\r\n"},
        {"no line feed", {"abc", "def"}, false, "abcdef"},
        {"long lines", {big + "\n" + big, "\n"}, false, big + "\r\n" + big + "\r\n"},
        {"empty pieces", {"", "a\n", ""}, false, "a\r\n"},
        {"blocks written by the writer's thread", {several, "end\n"}, false, ToCrLf(several + "end\n")},
        {"a CR ending sixteen bytes, its LF the next's first",
         {"0123456789abcde\r\n0123456789abcdef\n"},
         false,
         "0123456789abcde\r\n0123456789abcdef\r\n"},
        {"a piece of sixteen bytes ends in CR, the next starts with LF",
         {"0123456789abcde\r", "\n0123456789abcdef"},
         false,
         "0123456789abcde\r\n0123456789abcdef"},
        {"line feeds sixteen in a row", {std::string(40, '\n')}, false, ToCrLf(std::string(40, '\n'))},
        {"CR CR LF", {"0123456789abcdef\r\r\n0123456789abcdef"}, false, "0123456789abcdef\r\r\n0123456789abcdef"},
        {"mixed line ends in pieces of every size", mixed, false, ToCrLf(mixedText)},
        {"a line end across a block's end",
         {std::string(TextFileWriter::kBlock - 1, 'x') + "\nz"},
         false,
         std::string(TextFileWriter::kBlock - 1, 'x') + "\r\nz"},
        {"a line end that fills a block",
         {std::string(TextFileWriter::kBlock - 2, 'x') + "\n", "z\n"},
         false,
         std::string(TextFileWriter::kBlock - 2, 'x') + "\r\nz\r\n"},
    };
    TempFolder tmp;
    for (const LineEndCase& c : cases) {
        const std::string path = (tmp.Path() / "out.txt").string();
        TextFileWriter file;
        ASSERT_TRUE(file.Open(path)) << c.name;
        for (const std::string& piece : c.pieces) {
            if (c.single)
                for (char ch : piece) file.Stream() << ch;
            else
                file.Stream() << piece;
        }
        EXPECT_EQ(file.Size(), c.file.size()) << c.name;
        EXPECT_TRUE(file.Close()) << c.name;
        EXPECT_EQ(ReadFile(path), c.file) << c.name;
    }
}

// A writer opened again writes the next file from its start, none of the
// first file's text left in its blocks.
TEST(TextFileWriter, AWriterOpenedAgainStartsAfresh) {
    TempFolder tmp;
    TextFileWriter file;
    const std::string first = (tmp.Path() / "first.txt").string(), second = (tmp.Path() / "second.txt").string();
    ASSERT_TRUE(file.Open(first));
    file.Stream() << std::string(TextFileWriter::kBlock + 10, 'a') << "\n";
    ASSERT_TRUE(file.Open(second));
    file.Stream() << "b\n";
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(first), std::string(TextFileWriter::kBlock + 10, 'a') + "\r\n");
    EXPECT_EQ(ReadFile(second), "b\r\n");
}

TEST(TextFileWriter, WithoutTranslationTheBytesGoAsWritten) {
    TempFolder tmp;
    const std::string path = (tmp.Path() / "raw.txt").string();
    TextFileWriter file;
    ASSERT_TRUE(file.Open(path, false));
    file.Stream() << "a\nb\r\n" << '\n';
    EXPECT_EQ(file.Size(), 6u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(path), "a\nb\r\n\n");
}

TEST(TextFileWriter, AFailedWriteIsReportedByClose) {
    // Less than a block (written by Close), and several (by the writer's thread).
    for (size_t size : {size_t(200000), 4 * TextFileWriter::kBlock}) {
        TextFileWriter file;
        ASSERT_TRUE(file.Open("/dev/full"));
        file.Stream() << std::string(size, 'y') << "\n";
        EXPECT_FALSE(file.Close()) << size;
        EXPECT_FALSE(file.Close()) << "a closed file";
    }
}

}  // namespace

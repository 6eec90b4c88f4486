// Safe saving and bulk memory mapping on a real temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Memory.h"
#include "platform/SafeSave.h"
#include "platform/ThreadPriority.h"

namespace {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "platform-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        ::chmod(folder.c_str(), 0700);
        fs::remove_all(folder);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    size_t FileCount() const { return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator())); }

    fs::path folder;
};

using SafeSaveTest = TempFolder;

TEST_F(SafeSaveTest, ReplacesTheFileAndLeavesNoTemporaryFile) {
    const std::string path = Path("data.xml");
    Put(path, "old");
    std::string error;
    ASSERT_TRUE(SafeSave::WriteFile(path, "new contents", error)) << error;
    EXPECT_EQ(Read(path), "new contents");
    EXPECT_EQ(FileCount(), 1u);
    // A new file gets the usual mode, not the private one of a unique temporary name.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(SafeSaveTest, AnUncommittedSaveKeepsTheOldFile) {
    const std::string path = Path("game.dtb");
    Put(path, "old");
    {
        SafeSave::CWriter w;
        ASSERT_TRUE(w.Open(path, Path("game.new")));
        ASSERT_TRUE(w.Write("half"));
        EXPECT_TRUE(fs::exists(Path("game.new")));
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_FALSE(fs::exists(Path("game.new")));
}

TEST_F(SafeSaveTest, ANamedTemporaryFileIsRenamedOverTheFile) {
    const std::string path = Path("game.dtb");
    SafeSave::CWriter w;
    ASSERT_TRUE(w.Open(path, Path("game.new")));
    ASSERT_TRUE(w.Write("abc"));
    ASSERT_TRUE(w.Write("def", 3));
    ASSERT_TRUE(w.Commit()) << w.Error();
    EXPECT_EQ(Read(path), "abcdef");
    EXPECT_FALSE(fs::exists(Path("game.new")));
}

TEST_F(SafeSaveTest, FailuresSayWhyAndChangeNothing) {
    std::string error;
    EXPECT_FALSE(SafeSave::WriteFile(Path("no/such/folder/file"), "x", error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;

    // The target is a folder: the rename fails, the temporary file goes.
    fs::create_directory(Path("taken"));
    Put(Path("taken/inside"), "kept");
    error.clear();
    EXPECT_FALSE(SafeSave::WriteFile(Path("taken"), "x", error));
    EXPECT_NE(error.find("rename"), std::string::npos) << error;
    EXPECT_EQ(Read(Path("taken/inside")), "kept");
    EXPECT_EQ(FileCount(), 1u);

    SafeSave::CWriter unopened;
    EXPECT_FALSE(unopened.Write("x"));
    EXPECT_FALSE(unopened.Commit());
    EXPECT_FALSE(unopened.Error().empty());
}

TEST_F(SafeSaveTest, FolderOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {{"/a/b/c.txt", "/a/b"}, {"c.txt", "."}, {"/c.txt", "/"}, {"a/c", "a"}};
    for (const auto& c : cases) EXPECT_EQ(SafeSave::FolderOf(c.path), c.folder) << c.path;
}

TEST(MemoryTest, MappingNowKeepsTheContents) {
    std::vector<uint8_t> block(5 << 20);
    for (size_t i = 0; i < block.size(); i += 4096) block[i] = uint8_t(i >> 12);
    Memory::MapNow(block.data(), block.size());
    Memory::MapNow(block.data() + 1, 10);  // less than a page: nothing to do
    for (size_t i = 0; i < block.size(); i += 4096) ASSERT_EQ(block[i], uint8_t(i >> 12));
    // A warmed heap still hands out memory as usual.
    Memory::WarmHeap(40 << 20);
    std::vector<int> after(1 << 20, 7);
    EXPECT_EQ(after[12345], 7);
}

// Bringing pages in a large page at a time covers the whole range whatever
// its ends (unaligned, inside one large page, across several), keeps what
// the pages hold, and fails where nothing is mapped.
TEST(MemoryTest, PopulatingBringsInEveryWholePageOfTheRange) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t span = size_t(9) << 20;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* base = static_cast<uint8_t*>(mapped);
    base[3 * page] = 42;
    auto resident = [&](size_t from, size_t to) {
        std::vector<unsigned char> in((to - from) / page);
        if (::mincore(base + from, to - from, in.data()) != 0) return size_t(0);
        return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
    };
    const struct {
        size_t from, to;                                     // bytes from the mapping's start
    } cases[] = {{page + 17, page + 100},                    // inside one page: no whole page
                 {2 * page + 5, 6 * page},                   // unaligned start
                 {span - (size_t(5) << 20) - 3, span - 1}};  // across large pages, unaligned end
    for (const auto& c : cases) {
        ASSERT_TRUE(Memory::Populate(base + c.from, c.to - c.from)) << c.from;
        const size_t first = (c.from + page - 1) / page * page, last = c.to / page * page;
        if (last > first) {
            EXPECT_EQ(resident(first, last), (last - first) / page) << c.from;
        }
    }
    EXPECT_EQ(base[3 * page], 42);
    ASSERT_EQ(::munmap(base + span / 2, span / 2), 0);
    EXPECT_FALSE(Memory::Populate(base, span));
    ::munmap(base, span / 2);
}

// A large buffer keeps what it holds through every kind of growth: on the
// heap, from the heap into a mapping, and of a mapping (whose pages move).
TEST(MemoryTest, LargeBufferGrowthKeepsTheContents) {
    using Memory::CLargeBuffer;
    struct Case {
        const char* name;
        size_t from, to;
    } cases[] = {
        {"on the heap", 1000, CLargeBuffer::kMappedFrom / 2},
        {"from the heap into a mapping", CLargeBuffer::kMappedFrom / 2, 3 * CLargeBuffer::kMappedFrom},
        {"a mapping growing", 3 * CLargeBuffer::kMappedFrom, 9 * CLargeBuffer::kMappedFrom + 5},
        {"a mapping growing past its large page", (size_t(2) << 20) - 3, (size_t(2) << 20) + 1},
    };
    for (const auto& c : cases) {
        CLargeBuffer buffer;
        buffer.Reserve(c.from);
        ASSERT_GE(buffer.Capacity(), c.from) << c.name;
        auto* bytes = static_cast<uint8_t*>(buffer.Data());
        for (size_t i = 0; i < c.from; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
        buffer.Reserve(c.from / 2);  // already room: nothing moves
        EXPECT_EQ(buffer.Data(), bytes) << c.name;
        buffer.Reserve(c.to);
        ASSERT_GE(buffer.Capacity(), c.to) << c.name;
        EXPECT_EQ(buffer.Mapped(), c.to >= CLargeBuffer::kMappedFrom) << c.name;
        bytes = static_cast<uint8_t*>(buffer.Data());
        size_t wrong = 0;
        for (size_t i = 0; i < c.from; ++i) wrong += bytes[i] != uint8_t(i * 7 + i / 251);
        EXPECT_EQ(wrong, 0u) << c.name;
        std::memset(bytes + c.from, 0xA5, c.to - c.from);  // the new room is there to write
        if (buffer.Mapped() && c.from < CLargeBuffer::kMappedFrom) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % (size_t(2) << 20), 0u) << c.name;
        }
    }
}

// A freed mapping is kept and handed to the next buffer that fits in it, up
// to a bound; a moved buffer frees its memory once. (Mappings other tests
// left are smaller than those made here.)
TEST(MemoryTest, FreedLargeBuffersAreReusedUpToABound) {
    using Memory::CLargeBuffer;
    const size_t keptBefore = CLargeBuffer::KeptBytes();
    void* first = nullptr;
    {
        CLargeBuffer a;
        a.Reserve(21 << 20);
        first = a.Data();
        std::memset(first, 1, 21 << 20);
        CLargeBuffer b(std::move(a));
        EXPECT_EQ(a.Data(), nullptr);
        EXPECT_EQ(b.Data(), first);
        CLargeBuffer c;
        c.Reserve(100);
        c = std::move(b);
        EXPECT_EQ(c.Data(), first);
    }
    EXPECT_EQ(CLargeBuffer::KeptBytes(), keptBefore + (22 << 20));  // rounded up to whole large pages
    {
        CLargeBuffer smaller;
        smaller.Reserve(15 << 20);
        EXPECT_EQ(smaller.Data(), first) << "the kept mapping is taken again";
        EXPECT_EQ(smaller.Capacity(), size_t(22) << 20);
        EXPECT_EQ(CLargeBuffer::KeptBytes(), keptBefore);
        CLargeBuffer larger;
        larger.Reserve(23 << 20);
        EXPECT_NE(larger.Data(), first);
    }
    // Far more freed at once than the bound: the kept bytes stay within it.
    {
        std::vector<CLargeBuffer> many(CLargeBuffer::kKeptBytes / (8 << 20) + 4);
        for (auto& m : many) m.Reserve(8 << 20);
    }
    EXPECT_LE(CLargeBuffer::KeptBytes(), CLargeBuffer::kKeptBytes);
    EXPECT_GT(CLargeBuffer::KeptBytes(), CLargeBuffer::kKeptBytes / 2);
    // Released, the kept mappings go back to the system, and the next buffer maps afresh.
    void* freed = nullptr;
    {
        CLargeBuffer gone;
        gone.Reserve(10 << 20);
        freed = gone.Data();
    }
    CLargeBuffer::ReleaseKept();
    EXPECT_EQ(CLargeBuffer::KeptBytes(), 0u);
    EXPECT_NE(msync(freed, 4096, MS_ASYNC), 0) << "no longer mapped";
    CLargeBuffer next;
    next.Reserve(10 << 20);
    std::memset(next.Data(), 3, 10 << 20);
    EXPECT_TRUE(next.Mapped());
}

}  // namespace

namespace {

TEST(ThreadPriorityTest, LoweringAppliesToTheCallingThreadOnly) {
    struct Case {
        int priority;
        int nice;
    } cases[] = {{ThreadPriority::kNormal, 0},
                 {ThreadPriority::kBelowNormal, 5},
                 {ThreadPriority::kLowest, 10},
                 {ThreadPriority::kIdle, 19},
                 {-100, 19}};
    const int before = ThreadPriority::CurrentNice();
    for (const auto& c : cases) {
        int nice = -1;
        bool ok = false;
        std::thread([&] {
            ok = ThreadPriority::LowerCurrent(c.priority);
            nice = ThreadPriority::CurrentNice();
        }).join();
        EXPECT_TRUE(ok) << c.priority;
        EXPECT_EQ(nice, std::max(before, c.nice)) << c.priority;
    }
    EXPECT_EQ(ThreadPriority::CurrentNice(), before);
    bool idle = false;
    std::thread([&] { idle = ThreadPriority::MakeCurrentIdle(); }).join();
    EXPECT_TRUE(idle);
}

// An idle worker holding a lock another thread may wait for runs in the
// normal class for as long as it holds it, and is idle again after; a thread
// that was not idle keeps its class.
TEST(ThreadPriorityTest, AnIdleThreadRunsInTheNormalClassWhileItHolds) {
    auto policy = [] {
        int p = -1;
        sched_param param{};
        return ::pthread_getschedparam(::pthread_self(), &p, &param) == 0 ? p : -1;
    };
    for (const bool startIdle : {true, false}) {
        int during = -1, after = -1;
        std::thread([&] {
            if (startIdle) ASSERT_TRUE(ThreadPriority::MakeCurrentIdle());
            {
                const ThreadPriority::CNormalWhileHolding normal;
                during = policy();
            }
            after = policy();
        }).join();
        EXPECT_EQ(during, SCHED_OTHER) << startIdle;
        EXPECT_EQ(after, startIdle ? SCHED_IDLE : SCHED_OTHER) << startIdle;
    }
}

}  // namespace

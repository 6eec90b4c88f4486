/*
 * Tests how files enter the transport: folders and zip archives are fed in, and the notifications
 * that come out are checked. The fixture starts the CTransport singleton with a Sink that records
 * every notification; Opened and Mails then turn the recorded bytes into paths and XML documents.
 * SetUp redirects the runtime folder before Init, and TearDown shuts down before it cleans up and
 * restores the environment. The plain tests at the end cover temporary files, unique names and XML
 * loading without the fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>
#include <pugixml.hpp>

#include "transport/core/FileIntake.h"
#include "transport/core/Transport.h"

namespace {

// Notify and Of share the lock, so a notification may arrive from another thread while a test
// copies the list. Tests that touch items directly do so without it.
class Sink : public INotifySink {
public:
    void Notify(uint32_t code, const QByteArray& bytes) override {
        std::lock_guard lock(m);
        items.emplace_back(code, bytes);
    }
    // Returns a copy in order of arrival, so callers can loop over it without holding the lock.
    std::vector<std::pair<uint32_t, QByteArray>> Of(uint32_t code) {
        std::lock_guard lock(m);
        std::vector<std::pair<uint32_t, QByteArray>> out;
        for (auto& i : items)
            if (i.first == code) out.push_back(i);
        return out;
    }
    std::mutex m;
    std::vector<std::pair<uint32_t, QByteArray>> items;
};

// With link set, data holds the target of a symbolic link instead of file contents.
struct ZipEntry {
    const char* name;
    QByteArray data;
    bool link = false;
};

// The ASSERT macros need a void function and leave only this helper, so after a failure here the
// calling test still goes on.
void MakeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const ZipEntry& e : entries) {
        // A name ending in "/" becomes a folder entry, and its data is ignored.
        if (QByteArray(e.name).endsWith('/')) {
            zip_dir_add(za, e.name, ZIP_FL_ENC_UTF_8);
            continue;
        }
        // Libzip reads the buffer only in zip_close and then releases it with free, as the last
        // argument of zip_source_buffer asks. It therefore has to come from malloc and outlive
        // this loop. The extra byte keeps the request above zero for empty data.
        char* copy = static_cast<char*>(malloc(size_t(e.data.size()) + 1));
        memcpy(copy, e.data.constData(), size_t(e.data.size()));
        zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(e.data.size()), 1);
        const zip_int64_t idx = zip_file_add(za, e.name, src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(idx, 0) << e.name;
        // The upper 16 bits hold the Unix mode: 0120000 marks a symbolic link and 0777 its
        // permissions.
        if (e.link) zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    // The archive is actually written here, so a bad source shows up at this call.
    ASSERT_EQ(zip_close(za), 0);
}

class IntakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The unpack folders go below a runtime folder of this test alone, so
        // "nothing left behind" is not confused by other tests running beside it.
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Kept apart from the value because qgetenv gives an empty array both for an unset
        // variable and for one set to nothing; TearDown needs to tell them apart.
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        t = CTransport::GetInstance();
        t->Init(&sink, store.path());
        // Drops whatever Init itself reported, so tests count only their own notifications.
        sink.items.clear();
    }
    void TearDown() override {
        t->Shutdown();
        // Puts the default limits back, so the low ones set by a test do not reach the next.
        SetZipLimits(SZipLimits{});
        // The files handed to import stay on disk after the notification, and here the test plays
        // the receiver that has to delete them.
        for (auto& [code, bytes] : sink.items)
            if (code == CD_OPEN_FILE) QFile::remove(QString::fromUtf8(bytes));
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    std::vector<QString> Opened() {
        std::vector<QString> out;
        for (auto& [code, bytes] : sink.Of(CD_OPEN_FILE)) out.push_back(QString::fromUtf8(bytes));
        return out;
    }
    // The documents belong to docs, so the returned pointers stay valid until the fixture is
    // destroyed, even when docs grows. Each call parses the recorded mails anew.
    std::vector<pugi::xml_document*> Mails() {
        std::vector<pugi::xml_document*> out;
        for (auto& [code, bytes] : sink.Of(CD_OPEN_MAIL)) {
            docs.push_back(std::make_unique<pugi::xml_document>());
            docs.back()->load_buffer(bytes.constData(), size_t(bytes.size()));
            out.push_back(docs.back().get());
        }
        return out;
    }
    QTemporaryDir runtime;
    QTemporaryDir store;
    QTemporaryDir work;
    QByteArray savedRuntime;
    bool hadRuntime = false;
    Sink sink;
    CTransport* t = nullptr;
    std::vector<std::unique_ptr<pugi::xml_document>> docs;
};

// Creates missing parent folders first. The data is flushed when f is destroyed on return, so it
// can be read straight afterwards.
void WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that cannot be opened gives an empty array, which then fails the caller's comparison.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Two of four files count as reports: a bare "vorrep", and "x.REP" despite its upper-case
// extension. "vorrep.txt" shows that the name with another extension is not enough.
TEST_F(IntakeTest, FolderHandsReportsToImportAndTheRestToTheMailBox) {
    WriteFile(work.filePath(QStringLiteral("vorrep")), "report one");
    WriteFile(work.filePath(QStringLiteral("x.REP")), "report two");
    WriteFile(work.filePath(QStringLiteral("Xyz012003.wal")), "a wall");
    WriteFile(work.filePath(QStringLiteral("vorrep.txt")), "not a report");
    ASSERT_TRUE(CTransport::ProcessDirectory(work.path()));
    const auto opened = Opened();
    ASSERT_EQ(opened.size(), 2u);
    std::vector<QByteArray> contents;
    for (const QString& p : opened) {
        EXPECT_TRUE(p.startsWith(TransportTempRoot())) << qPrintable(p);
        contents.push_back(ReadFile(p));
    }
    // Sorted because the order in which the folder's files are handed over is not part of the
    // expectation.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<QByteArray>{"report one", "report two"}));
    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    std::map<std::string, std::string> kinds;
    for (auto* d : mails) {
        const char* type = d->child("root").attribute("type").value();
        kinds[d->child("root").attribute("id").value()] = type;
        // The mail names a file that is still on disk, so the test removes it.
        QFile::remove(QString::fromUtf8(d->child("root").attribute("file").value()));
    }
    EXPECT_EQ(kinds["Xyz012003.wal"], "wall");
    EXPECT_EQ(kinds["vorrep.txt"], "unknown");
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("vorrep")))) << "the sources stay";
}

TEST_F(IntakeTest, EmptyFolderHandsNothingOver) {
    EXPECT_TRUE(CTransport::ProcessDirectory(work.path()));
    EXPECT_TRUE(sink.items.empty());
}

TEST_F(IntakeTest, ZipWithSubfoldersIsHandedOverAndDeletedWhenAsked) {
    const QString zip = work.filePath(QStringLiteral("in.zip"));
    // "sub/" has its own entry but "sub/deep/" has none, so unpacking must create that folder from
    // the file's path.
    MakeZip(zip, {{"top.rep", "top"}, {"sub/", {}}, {"sub/deep/inner.rep", "inner"}, {"sub/GM_001002.wal", "gm"}});
    ASSERT_TRUE(CTransport::OpenZip(zip, true));
    EXPECT_EQ(Opened().size(), 2u);
    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_STREQ(mails[0]->child("root").attribute("type").value(), "gmwall");
    EXPECT_FALSE(QFile::exists(zip));
    EXPECT_TRUE(QDir(TransportTempRoot()).entryList({QStringLiteral("ZELK*")}, QDir::Dirs).isEmpty())
        << "no temporary folder is left behind";
}

// In the "parent" and "link" cases a good report comes before the bad entry. Since nothing may be
// opened, one bad entry has to refuse the whole archive, not just itself.
TEST_F(IntakeTest, RefusedArchivesAreKeptAndHandNothingOver) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        const char* expect;
    };
    const std::vector<Case> cases = {
        {"parent", {{"good.rep", "g"}, {"../x.rep", "evil"}}, "unsafe name"},
        {"absolute", {{"/tmp/x.rep", "evil"}}, "unsafe name"},
        {"backslash", {{"a\\..\\..\\x.rep", "evil"}}, "unsafe name"},
        {"link", {{"good.rep", "g"}, {"l.rep", "/etc/passwd", true}}, "link"},
    };
    for (const Case& c : cases) {
        // Each case expects exactly one log line, so those of the case before must go.
        sink.items.clear();
        const QString zip = work.filePath(QLatin1String(c.name) + QStringLiteral(".zip"));
        MakeZip(zip, c.entries);
        EXPECT_FALSE(CTransport::OpenZip(zip, true)) << c.name;
        // Deletion was requested with true, yet a refused archive has to stay.
        EXPECT_TRUE(QFile::exists(zip)) << c.name;
        EXPECT_TRUE(Opened().empty()) << c.name;
        const auto logs = sink.Of(CD_TRANSPORT_LOG);
        ASSERT_EQ(logs.size(), 1u) << c.name;
        EXPECT_TRUE(logs[0].second.startsWith("! ")) << c.name;
        EXPECT_TRUE(logs[0].second.contains(c.expect)) << c.name << ": " << logs[0].second.constData();
    }
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("x.rep"))));
}

TEST_F(IntakeTest, DamagedAndOversizedArchives) {
    const QString damaged = work.filePath(QStringLiteral("bad.zip"));
    MakeZip(damaged, {{"a.rep", QByteArray(5000, 'a')}});
    QByteArray bytes = ReadFile(damaged);
    // A zip keeps its directory at the end, so the first half alone cannot be opened as an
    // archive.
    WriteFile(damaged, bytes.left(bytes.size() / 2));
    EXPECT_FALSE(CTransport::OpenZip(damaged, true));
    EXPECT_TRUE(QFile::exists(damaged));
    EXPECT_EQ(sink.Of(CD_TRANSPORT_LOG).size(), 1u);

    sink.items.clear();
    // Three entries against a limit of two; their sizes are far below the byte limit.
    SetZipLimits({2, 1 << 20});
    const QString many = work.filePath(QStringLiteral("many.zip"));
    MakeZip(many, {{"a.rep", "a"}, {"b.rep", "b"}, {"c.rep", "c"}});
    EXPECT_FALSE(CTransport::OpenZip(many, false));
    // Each file's 800 bytes fit into 1000, but together they make 1600. Such repetitive data packs
    // to very little, so the limit must apply to unpacked sizes.
    SetZipLimits({100, 1000});
    const QString big = work.filePath(QStringLiteral("big.zip"));
    MakeZip(big, {{"a.rep", QByteArray(800, 'a')}, {"b.rep", QByteArray(800, 'b')}});
    EXPECT_FALSE(CTransport::OpenZip(big, false));
    EXPECT_TRUE(Opened().empty());
}

TEST(TempFiles, PrivateRootUnpredictableNamesAndMoves) {
    const QString root = TransportTempRoot();
    ASSERT_FALSE(root.isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &st), 0);
    // Owner access only: no permission bits for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    QString kept;
    {
        CTempFile a;
        ASSERT_TRUE(a.IsValid());
        EXPECT_TRUE(QFileInfo(a.Path()).fileName().startsWith(QStringLiteral("zkt")));
        EXPECT_TRUE(a.Path().endsWith(QStringLiteral(".tmp")));
        a.File().write("data");
        // Keep lets the file outlive its object; the content check after this block relies on
        // that, and also on the destructor having written out the data.
        kept = a.Keep();
        CTempFile dropped;
        ASSERT_TRUE(dropped.IsValid());
        EXPECT_NE(dropped.Path(), kept);
    }
    EXPECT_EQ(ReadFile(kept), QByteArray("data"));

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("GM_001002.wal"));
    WriteFile(source, "moved");
    {
        // Building from a path takes the file away from its old place, while the original name
        // stays available through GetSourceName.
        CTempFile moved(source);
        EXPECT_EQ(moved.GetSourceName(), QStringLiteral("GM_001002.wal"));
        EXPECT_FALSE(QFile::exists(source));
        EXPECT_EQ(moved.File().readAll(), QByteArray("moved"));
    }
    QFile::remove(kept);

    const QString folder = CreateTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    WriteFile(folder + QStringLiteral("/a/b/c.txt"), "x");
    // A link to a folder outside the tree: the deletion has to remove the link itself and not
    // follow it.
    QFile::link(QStringLiteral("/etc"), folder + QStringLiteral("/a/etc"));
    DeleteFolderTree(folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/etc/hostname")) || QFileInfo::exists(QStringLiteral("/etc")));
}

TEST(UniqueName, TrailingNumberAdvances) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    };
    // Current starts one past the trailing number, and at 1 when there is none: "Server7" gives 8,
    // then 9. A name made only of digits counts as a number, and an empty name yields the bare
    // number.
    const Case cases[] = {{"Server", "Server1", "Server2"},
                          {"Server7", "Server8", "Server9"},
                          {"Server.1", "Server.2", "Server.3"},
                          {"17", "18", "19"},
                          {"", "1", "2"}};
    for (const Case& c : cases) {
        CUniqueName n(QLatin1String(c.name));
        EXPECT_EQ(n.Current(), QLatin1String(c.first)) << c.name;
        EXPECT_EQ(n.Next(), QLatin1String(c.second)) << c.name;
    }
}

TEST(XmlFiles, LoadReportsWhetherTheFileWasRead) {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("a.xml")), "<root><error>x</error></root>");
    WriteFile(dir.filePath(QStringLiteral("b.xml")), "<root><error>");
    // Starts as false and is true before the second load, so both expectations show that the
    // loader really sets it.
    bool ok = false;
    auto a = LoadXMLDocument(dir.filePath(QStringLiteral("a.xml")), &ok);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(a->child("root").child_value("error"), "x");
    auto b = LoadXMLDocument(dir.filePath(QStringLiteral("b.xml")), &ok);
    EXPECT_FALSE(ok);
    // Pugixml can keep the nodes parsed before an error, so the missing root shows that the loader
    // gives back an empty document here, not half of one.
    EXPECT_FALSE(b->child("root"));
}

}  // namespace

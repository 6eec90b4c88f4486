/*
 * Pins down the byte format of CArchive and its behaviour on bad input. Store runs a writing
 * callback over a memory stream and returns the bytes, and LoadFrom turns bytes into a stream to
 * read from, so a test can compare exact encodings, read them back, or feed in hand-made damaged
 * data. Further tests cover files on disk, the direction of an archive, and records that use one
 * routine for both storing and loading.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <limits>

#include "platform/Archive.h"

namespace {

std::vector<uint8_t> Store(const std::function<void(CArchive&)>& write) {
    CMemStream s;
    CArchive ar(s, CArchive::store);
    write(ar);
    // The archive is still alive at this point, so the helper relies on the writes having reached
    // the stream already.
    return s.Bytes();
}

CMemStream LoadFrom(std::vector<uint8_t> bytes) { return CMemStream(std::move(bytes)); }

TEST(Archive, PrimitivesRoundTripLittleEndian) {
    auto bytes = Store([](CArchive& ar) {
        ar << uint8_t(0xAB) << int8_t(-2) << uint16_t(0x1234) << int16_t(-3) << uint32_t(0xDEADBEEF) << int32_t(-4)
           << uint64_t(0x0102030405060708ull) << int64_t(-5) << 1.5f << -2.25;
        ar.WriteBool(true);
        ar.WriteBool(false);
    });
    // The sum, 44, is just the widths of the values with one byte for each bool. Nothing marks the
    // types, so a reader must repeat the same types in the same order.
    ASSERT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 2);
    EXPECT_EQ(bytes[2], 0x34);
    EXPECT_EQ(bytes[3], 0x12);
    // Offset 6 is where the uint32_t starts, after 1 + 1 + 2 + 2 bytes; its low byte 0xEF comes
    // first.
    EXPECT_EQ(bytes[6], 0xEF);

    CMemStream s = LoadFrom(bytes);
    CArchive ar(s, CArchive::load);
    uint8_t a;
    int8_t b;
    uint16_t c;
    int16_t d;
    uint32_t e;
    int32_t f;
    uint64_t g;
    int64_t h;
    float i;
    double j;
    ar >> a >> b >> c >> d >> e >> f >> g >> h >> i >> j;
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x1234);
    EXPECT_EQ(d, -3);
    EXPECT_EQ(e, 0xDEADBEEFu);
    EXPECT_EQ(f, -4);
    EXPECT_EQ(g, 0x0102030405060708ull);
    EXPECT_EQ(h, -5);
    EXPECT_EQ(i, 1.5f);
    EXPECT_EQ(j, -2.25);
    EXPECT_TRUE(ar.ReadBool());
    EXPECT_FALSE(ar.ReadBool());
}

TEST(Archive, CountEncodings) {
    struct Case {
        uint64_t count;
        std::vector<uint8_t> bytes;
    };
    // Counts up to 0xFFFE take two bytes. 0xFFFF serves as an escape to a four-byte count, so that
    // value itself needs six bytes in all, and 0xFFFFFFFF in turn escapes to eight bytes, 14 in
    // all.
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
        {0xFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(bytes, c.bytes) << c.count;
        CMemStream s = LoadFrom(bytes);
        CArchive ar(s, CArchive::load);
        EXPECT_EQ(ar.ReadCount(), c.count);
    }
}

TEST(Archive, WideStringFormsByLength) {
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    };
    // FF FE FF marks a wide string, and the length follows in UTF-16 units: one byte up to 254,
    // then FF and two bytes, then FF FF FF and four bytes. The last step comes at 0xFFFE, one
    // earlier than in WriteCount, which still stores that value in two bytes.
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {3, {0xFF, 0xFE, 0xFF, 0x03}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        std::u16string text(c.length, u'\u0416');
        auto bytes = Store([&](CArchive& ar) { ar.WriteString(text); });
        // Must stop the test on a mismatch, because std::equal below reads c.prefix.size() bytes
        // from the result without checking its end.
        ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        CMemStream s = LoadFrom(bytes);
        CArchive ar(s, CArchive::load);
        EXPECT_EQ(ar.ReadString(), text);
    }
}

TEST(Archive, NarrowFormIsReadInTheAnsiCodePage) {
    // Length 2 without the Unicode marker, then two Windows-1251 bytes.
    CMemStream s = LoadFrom({0x02, 0xC0, 0xE1});
    CArchive ar(s, CArchive::load);
    // The two bytes lie 0x21 apart, as do the expected characters: 0xC0 gives U+0410 and 0xE1
    // gives U+0431.
    EXPECT_EQ(ar.ReadString(), u"\u0410\u0431");
}

TEST(Archive, QStringAndListRoundTrip) {
    const QString q = QStringLiteral("Zorg \u0416");
    // The empty middle element shows that a list keeps its empty strings and their places.
    const std::vector<std::u16string> list = {u"a", u"", u"\u0436\u0443\u043a"};
    auto bytes = Store([&](CArchive& ar) {
        ar.WriteString(q);
        ar.WriteStringList(list);
        ar.WriteNarrowString("koi");
    });
    CMemStream s = LoadFrom(bytes);
    CArchive ar(s, CArchive::load);
    EXPECT_EQ(ar.ReadQString(), q);
    EXPECT_EQ(ar.ReadStringList(), list);
    EXPECT_EQ(ar.ReadNarrowString(), "koi");
}

TEST(Archive, ShortInputRaisesEndOfFile) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::function<void(CArchive&)> read;
    };
    // Each row breaks off at a different point: two of four bytes, nothing at all, one byte of a
    // four-byte count, and one unit of a string that announces five.
    const Case cases[] = {
        {{0x01, 0x02}, [](CArchive& ar) { ar.ReadValue<uint32_t>(); }},
        {{}, [](CArchive& ar) { ar.ReadValue<uint8_t>(); }},
        {{0xFF, 0xFF, 0x01}, [](CArchive& ar) { ar.ReadCount(); }},
        {{0xFF, 0xFE, 0xFF, 0x05, 0x41, 0x00}, [](CArchive& ar) { ar.ReadString(); }},
    };
    for (const Case& c : cases) {
        CMemStream s = LoadFrom(c.bytes);
        CArchive ar(s, CArchive::load);
        try {
            c.read(ar);
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
}

TEST(Archive, AnnouncedLengthsAreBounded) {
    // A damaged file announcing a 4-billion-unit string must not allocate it.
    CMemStream s = LoadFrom({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    CArchive ar(s, CArchive::load);
    EXPECT_THROW(ar.ReadString(), CArchiveException);
}

TEST(Archive, DirectionIsEnforced) {
    CMemStream s;
    CArchive store(s, CArchive::store);
    EXPECT_THROW(store.ReadValue<int>(), CArchiveException);
    // Both archives share one stream, so the refusal depends on the mode of the archive and not on
    // the stream.
    CArchive load(s, CArchive::load);
    EXPECT_THROW(load.WriteValue<int>(1), CArchiveException);
}

TEST(Archive, FileStreamRoundTripAndMissingFile) {
    const std::string path = std::string(ZELK_BINARY_DIR) + "/archive_test.bin";
    {
        CFileStream f(path, CFileStream::modeWrite);
        CArchive ar(f, CArchive::store);
        ar << int32_t(42);
        ar.WriteString(u"ok");
        // Closed before the file is opened again for reading, so the written data is there to be
        // read.
        f.Close();
    }
    CFileStream f(path, CFileStream::modeRead);
    CArchive ar(f, CArchive::load);
    EXPECT_EQ(ar.ReadValue<int32_t>(), 42);
    EXPECT_EQ(ar.ReadString(), u"ok");
    try {
        CFileStream missing(path + ".none", CFileStream::modeRead);
        ADD_FAILURE();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

}  // namespace

namespace {
// One routine serves both directions of a record.
struct Sample {
    int32_t a = 0;
    float b = 0;
    std::u16string c;
    // The order of these calls is the stored layout, and the archive's mode decides whether each
    // call writes or fills the field. Reordering them makes earlier data unreadable.
    void Serialize(CArchive& ar) {
        ar.Serialize(a);
        ar.Serialize(b);
        ar.SerializeString(c);
    }
};

TEST(Archive, SymmetricFormsRoundTrip) {
    Sample out{-7, 2.5f, u"\u0416x"};
    CMemStream s;
    {
        CArchive ar(s, CArchive::store);
        out.Serialize(ar);
    }
    // Four bytes each for the integer, the float, the string prefix FF FE FF 02 and its two UTF-16
    // units, 16 in all.
    EXPECT_EQ(s.Bytes().size(), 4u + 4 + 4 + 4);
    // Storing leaves the stream position at the end; without the rewind the load would find no
    // data.
    s.Seek(0);
    CArchive ar(s, CArchive::load);
    Sample in;
    in.Serialize(ar);
    EXPECT_EQ(in.a, -7);
    EXPECT_EQ(in.b, 2.5f);
    EXPECT_EQ(in.c, u"\u0416x");
}
}  // namespace

// Reports cut short or with damaged rows: reading never crashes, and the
// player either composes orders from what is readable or says why it cannot.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "aiplayer/FileTurnStore.h"
#include "aiplayer/Processor.h"

using namespace TELD;

namespace {
// ASSERT macros need a void function, so a failed open is only recorded here and the callers go on
// with empty data.
QByteArray Fixture() {
    QFile f(QStringLiteral(ZELK_TEST_DATA "/alpha_t5.rep"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
}  // namespace

TEST(DamagedReport, CutAtAnyLineTheReportStillComposesOrFailsWithAText) {
    const QByteArray whole = Fixture();
    QTemporaryDir dir;
    CProcessor player([] { return std::make_shared<CFileTurnStore>(); }, 3);
    player.SetCurrentDir(dir.filePath(QStringLiteral("ai")));
    int composed = 0;
    // Each cut lies just behind a line break; for "ab\ncd\nef" the cuts are 3 and 6. After the
    // last break indexOf gives -1, cut becomes 0 and the loop ends, as it does at once for empty
    // data.
    for (qsizetype cut = whole.indexOf('\n') + 1; cut > 0 && cut < whole.size(); cut = whole.indexOf('\n', cut) + 1) {
        const QString path = dir.filePath(QStringLiteral("cut.rep"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.left(cut));
        // Closing flushes the data, which the player is about to read through the path.
        f.close();
        const QString result = player.Read(path);
        // An empty result means that orders were composed. The same player reads every cut, so a
        // failed report must not spoil the next.
        if (result.isEmpty())
            ++composed;
        else {
            EXPECT_TRUE(result.startsWith(QStringLiteral("Code = "))) << result.toStdString();
        }
    }
    EXPECT_GT(composed, 0);
}

TEST(DamagedReport, ScrambledRowsNeverCrashTheReader) {
    const QString text = CFileTurnStore::DecodeReport(Fixture());
    QStringList lines = text.split(u'\n');
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        QStringList damaged = lines;
        for (int k = 0; k < 5; ++k) {
            const int i = 1 + static_cast<int>(rng() % static_cast<unsigned>(damaged.size() - 1));
            QStringList words = damaged[i].split(u' ', Qt::SkipEmptyParts);
            if (!words.isEmpty()) {
                switch (rng() % 4) {
                    case 0:
                        words.removeAt(static_cast<int>(rng() % static_cast<unsigned>(words.size())));
                        break;
                    case 1:
                        words.insert(0, QStringLiteral("-1e30"));
                        // An extra first word shifts all later columns by one.
                        break;
                    case 2:
                        words[static_cast<int>(rng() % static_cast<unsigned>(words.size()))] = QStringLiteral("#999");
                        break;
                    default:
                        words.append(QStringLiteral("nan"));
                }
            }
            damaged[i] = words.join(u' ');
        }
        S_REPORTMODEL model;
        QString error;
        EXPECT_TRUE(ReadReport(damaged.join(u'\n'), model, error));
        // Only CComError is an accepted failure; another exception type would leave the block and
        // fail the test.
        try {
            auto section = CFileTurnStore::SectionFromText(damaged.join(u'\n'));
            section->SelectPlanets(QStringLiteral("{Range}<60.000000"));
        } catch (const CComError&) {
        }
    }
}

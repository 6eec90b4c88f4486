// How a game's mail scales with the size of a folder: storing one received
// message (the first delivery of a run reads and writes the whole index, the
// next ones append their entry: the cost should not grow with the folder),
// running the rules and bringing a folder's index up to date.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include "client/mail/MailFoldersCore.h"
#include "client/mail/MailStore.h"

namespace {
// A mail folder with n received messages (files and entries).
QString MakeFolder(QTemporaryDir& temp, int n) {
    const QString mail = temp.path() + "/Alpha.mail/";
    QDir().mkpath(mail);
    QByteArray index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>";
    for (int i = 0; i < n; ++i) {
        const QByteArray name = "Zorg" + QByteArray::number(100000 + i) + ".wal";
        index += "<message file=\"" + name +
                 "\" received=\"01/02/2026 10:00:00\" type=\"wall\" turn=\"12\" from_race=\"Zorg\" from_game=\"G\" "
                 "to_game=\"G\" status=\"normal\"/>";
        QFile f(mail + QString::fromLatin1(name));
        f.open(QIODevice::WriteOnly);
        f.write("Zorg has written message on vorlax G\r\ntext\r\n");
    }
    index += "</root>";
    QFile f(mail + "index.xml");
    f.open(QIODevice::WriteOnly);
    f.write(index);
    return mail;
}

void StoreIncoming(benchmark::State& state) {
    QTemporaryDir temp;
    const QString mail = MakeFolder(temp, int(state.range(0)));
    S_MAILINDEX index;
    int next = 0;
    for (auto _ : state) {
        const QString file = temp.path() + "/in.msg";
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("hello");
        f.close();
        const std::string xml = "<root type=\"wall\" file=\"" + file.toStdString() + "\" id=\"new" +
                                std::to_string(next++) +
                                "\" turn=\"1\"><from game=\"G\" race=\"Kri\" planet=\"\"/><to game=\"G\" race=\"Me\" "
                                "planet=\"\"/></root>";
        pugi::xml_document record;
        record.load_string(xml.c_str());
        benchmark::DoNotOptimize(CMailStore(mail, index).StoreIncomingMessage(record));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StoreIncoming)->Arg(100)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void RulesMarkingRead(benchmark::State& state) {
    QTemporaryDir temp;
    const QString mail = MakeFolder(temp, int(state.range(0)));
    S_MAILINDEX index;
    S_MAILRULE rule;
    rule.Mode = 1;  // mark read: selects every entry, changes none (all are read)
    for (auto _ : state) benchmark::DoNotOptimize(CMailStore(mail, index).ApplyMailRules({rule, rule, rule}));
}
BENCHMARK(RulesMarkingRead)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void FolderRebuildInStep(benchmark::State& state) {
    QTemporaryDir temp;
    const QString mail = MakeFolder(temp, int(state.range(0)));
    S_MAILINDEX index;
    for (auto _ : state) benchmark::DoNotOptimize(CMailFoldersCore(mail, index).RebuildAll());
}
BENCHMARK(FolderRebuildInStep)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}  // namespace

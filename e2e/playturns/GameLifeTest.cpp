// A local game's life in the running program: the turns bar's tree shows its
// turn from the first start and follows the orders as they wait and are sent
// and the next turn as it comes; closing the game asks whether it goes from
// the personal server and then leaves nothing of it; "Archive" in the question
// after a broken configuration packs the game and removes it.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <algorithm>

#include "client/objectviews/TurnsTreeCore.h"
#include "client/objectviews/windows/TurnsBar.h"
#include "client/objectviews/windows/TurnsViewCtrl.h"
#include "client/program/DocumentHost.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/frame/CloseGameByError.h"
#include "client/shell/frame/RequestAfterSave.h"
#include "e2e/playturns/PlayTurnsFixture.h"

namespace playturns {
namespace {

struct GameLifeTest : PlayTurnsFixture {
    CTurnsViewCtrl* Tree() { return program->TurnsBar() ? program->TurnsBar()->TreeOf(doc) : nullptr; }
    static QStringList TurnTexts(const CTurnsViewCtrl& tree) {
        QStringList out;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) out << tree.topLevelItem(i)->text(0);
        return out;
    }
    // Whether the newest turn shows the game's received mail.
    bool NewestHasMail() {
        CTurnsViewCtrl* tree = Tree();
        if (!tree || tree->Core().Turns().empty() || tree->Core().Turns()[0].races.empty()) return false;
        const S_TURNITEMENTRY* entry = tree->Core().Entry(tree->Core().Turns()[0].races[0].entry);
        return entry && entry->mail != 0;
    }
    // The newest turn's icon as its orders make it. The server's first message
    // to the race may come with the first turn: the newest turn then shows the
    // game's received mail first, and its orders state under it.
    bool NewestIconIs(std::initializer_list<int> icons) {
        CTurnsViewCtrl* tree = Tree();
        if (!tree || tree->Core().Turns().empty() || tree->Core().Turns()[0].races.empty()) return false;
        const S_TURNITEMENTRY* entry = tree->Core().Entry(tree->Core().Turns()[0].races[0].entry);
        if (!entry) return false;
        S_TURNITEMENTRY first = *entry;
        const int shown = tree->TurnItemIcon(0);
        if (first.mail == 0) return std::find(icons.begin(), icons.end(), shown) != icons.end();
        const bool mailShown = shown == CTurnsTreeCore::ICON_MAIL_RECEIVED_A ||
                               shown == CTurnsTreeCore::ICON_MAIL_RECEIVED_B ||
                               shown == CTurnsTreeCore::ICON_MAIL_NEW_A || shown == CTurnsTreeCore::ICON_MAIL_NEW_B;
        first.mail = 0;
        for (const bool phase : {false, true})
            if (std::find(icons.begin(), icons.end(), CTurnsTreeCore::TurnIcon(first, phase)) != icons.end())
                return mailShown;
        return false;
    }
    void Type(const QString& text) {
        COrderEdit* editor = Editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        editor->clearFocus();
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(editor, &out);
    }
    // What is left of the game: its file, folders, transport index and its folder on the server.
    QStringList Remains(const QString& documentPath) const {
        QStringList out;
        const QFileInfo document(documentPath);
        const QString base = document.absolutePath() + u'/' + kGame;
        for (const QString& path :
             {documentPath, base, base + QStringLiteral(".mail"), base + QStringLiteral(".misc"),
              QDir(app->Settings().folders.transport.Get()).filePath(kGame + QStringLiteral(".idx"))})
            if (QFileInfo::exists(path)) out << path;
        return out;
    }
    bool OnServer() const { return QFileInfo::exists(serverFolder + kGame + QStringLiteral("/data")); }
};

TEST_F(GameLifeTest, TheTurnsTreeShowsTheFirstTurnAndFollowsOrdersAndTheNextTurn) {
    // The game made at the first start has its turn in the tree at once, no orders yet.
    ASSERT_TRUE(WaitUntil([&] { return Tree() && TurnTexts(*Tree()) == QStringList{QStringLiteral("0")}; }));
    EXPECT_TRUE(NewestIconIs({CTurnsTreeCore::ICON_NO_ORDERS})) << Tree()->TurnItemIcon(0);

    Type(QStringLiteral("D Scout 1 0 0 0 0"));
    ASSERT_EQ(Verdict(QStringLiteral("D Scout")), QString()) << Orders().toStdString();
    ASSERT_TRUE(WaitUntil([&] {
        return NewestIconIs({CTurnsTreeCore::ICON_ORDERS_WAITING_A, CTurnsTreeCore::ICON_ORDERS_WAITING_B});
    })) << Tree()->TurnItemIcon(0);

    SendAll(COrderValidator::UseNormalized);
    ASSERT_TRUE(WaitUntil([&] { return NewestIconIs({CTurnsTreeCore::ICON_ORDERS_SENT}); })) << Tree()->TurnItemIcon(0);
    // Sent orders stop the blinking; received mail alone keeps the newest turn blinking.
    EXPECT_EQ(Tree()->Blinking(), NewestHasMail());

    MakeTurn();
    ASSERT_TRUE(WaitUntil([&] {
        return TurnTexts(*Tree()) == (QStringList{QStringLiteral("1"), QStringLiteral("0")});
    })) << TurnTexts(*Tree()).join(u',').toStdString();
    EXPECT_EQ(Tree()->TurnItemIcon(1), CTurnsTreeCore::ICON_ORDERS_SENT);
}

TEST_F(GameLifeTest, ClosingTheGameAsksAndRemovesItFromTheServerAndFromHere) {
    QStringList asked;
    program->DocumentHost().SetAnswerer([&](int textId, const QString& text, EAnswer) {
        asked << QStringLiteral("%1 %2").arg(textId).arg(text);
        return EAnswer::Yes;
    });
    const QString path = doc->Paths().GetPathName();
    const QString index = QDir(app->Settings().folders.transport.Get()).filePath(kGame + QStringLiteral(".idx"));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(path) && QFileInfo::exists(index) && OnServer(); }))
        << Remains(path).join(u'\n').toStdString();

    // The player closes the game's map, which closes the game.
    CGameWindowHost* host = games->Host(kGame);
    ASSERT_NE(host->WindowOf(VIEWID::Map), nullptr);
    host->WindowOf(VIEWID::Map)->close();
    ASSERT_TRUE(WaitUntil([&] { return !games->IsGameOpen(kGame); }));
    doc = nullptr;
    ASSERT_GE(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("40391 "))) << asked.join(u'\n').toStdString();

    ASSERT_TRUE(WaitUntil([&] { return Remains(path).isEmpty() && !OnServer(); }, 60000))
        << Remains(path).join(u'\n').toStdString() << ProgramLog().toStdString();
}

TEST_F(GameLifeTest, ArchiveAfterABrokenConfigurationPacksTheGameAndRemovesIt) {
    const QString path = doc->Paths().GetPathName();
    const QString archive = QDir(app->Settings().folders.archive.Get()).filePath(kGame + QStringLiteral(".nga"));
    ASSERT_FALSE(QFileInfo::exists(archive));
    WhenModal<CCloseGameByError>([](CCloseGameByError& dialog) {
        dialog.OptionButton(CCloseGameByError::kArchive)->click();
        dialog.accept();
    });
    app->MainFrame()->InvalidConfiguration(kGame);
    ASSERT_TRUE(WaitUntil([&] { return !games->IsGameOpen(kGame); }));
    doc = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(archive) && Remains(path).isEmpty(); }, 60000))
        << Remains(path).join(u'\n').toStdString() << ProgramLog().toStdString();
    EXPECT_FALSE(games->OpenGamePaths().contains(path));
}

// A game whose files the player delivers by hand: its orders are saved in its
// output folder and the program asks once whether to browse there; "Do not
// show this dialog in the future" is kept with the game, and the next orders
// are saved without a question.
TEST_F(GameLifeTest, TheQuestionAfterOrdersAreSavedForDeliveryCanBeTurnedOff) {
    QTemporaryDir input, output;
    S_GAMESETTINGS settings = doc->GetGameSettings();
    settings.connection.transferMode = 0;
    settings.connection.input = input.path().toStdU16String();
    settings.connection.output = output.path().toStdU16String();
    settings.connection.showQuestionDialog = 1;
    doc->SetGameSettings(settings);
    auto saved = [&] { return QDir(output.path()).entryList({QStringLiteral("*.ord")}, QDir::Files); };

    QStringList asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* question = dynamic_cast<CRequestAfterSave*>(QApplication::activeModalWidget())) {
            asked << question->Text();
            question->DoNotShowBox()->click();
            question->reject();
        }
    });
    answer.start(20);
    Type(QStringLiteral("D Scout 1 0 0 0 0"));
    SendAll(COrderValidator::UseNormalized);
    ASSERT_TRUE(WaitUntil([&] { return saved().size() == 1 && asked.size() == 1; }, 30000))
        << saved().join(u',').toStdString() << TransportLog().toStdString();
    EXPECT_TRUE(asked[0].contains(QDir(output.path()).filePath(saved()[0]))) << asked[0].toStdString();
    EXPECT_EQ(doc->Data().GetConnectionMode().showQuestionDialog, 0);

    Type(QStringLiteral("D Spy 1 0 0 0 0"));
    SendAll(COrderValidator::UseNormalized);
    ASSERT_TRUE(WaitUntil([&] { return saved().size() == 2; }, 30000)) << TransportLog().toStdString();
    EXPECT_EQ(asked.size(), 1);
}

}  // namespace
}  // namespace playturns

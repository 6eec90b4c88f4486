#pragma once
// A game folder in a temporary directory with one new turn database in it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"

struct CTestGame {
    explicit CTestGame(const std::u16string& race = u"Alpha", uint16_t turn = 5) {
        EXPECT_TRUE(dir.isValid());
        registry = std::make_unique<CGameDBRegistry>(dir.path());
        key = S_GAMEKEY(turn, registry->Create(race, turn, 0xFFFF), race);
        db = registry->Find(key);
        EXPECT_TRUE(db);
    }
    QString Path() const { return db->GetPath(); }
    // The file on disk as the views left it.
    qint64 FileSize() const {
        db->Settle();
        return QFile(Path()).size();
    }
    QByteArray Bytes() const {
        db->Settle();
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::unique_ptr<CGameDBRegistry> registry;
    S_GAMEKEY key;
    AUTO::CSmartPtr<CGameDB> db;
};

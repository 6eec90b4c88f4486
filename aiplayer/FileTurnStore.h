#pragma once
// The turn store of the automated player: turn reports read into memory,
// kept in the data folder by game, race and turn so a turn can be composed
// again, the game's options from its welcome letter, and the player's memory
// of each race in a file of its own. Orders
// are kept per section in the order language the server reads. Made afresh
// for every call of the processor; one thread at a time.
#include <QString>
#include <memory>

#include "aiplayer/ReportModel.h"
#include "aiplayer/TurnData.h"

namespace TELD {

class CFileTurnStore : public ITurnStore {
public:
    void OpenGameFolder(const QString& folder, const QString& game) override;
    S_FILEIDENTITY IdentifyFile(const QString& path) override;
    std::shared_ptr<IRaceSection> LoadReport(const QString& path) override;
    void ImportFile(const QString& path) override;
    std::shared_ptr<IRaceSection> GetRaceSection(const QString& race, int32_t turn) override;
    std::shared_ptr<IAIStore> AIData() override;
    // 1 when the game's options (from its welcome letter, once imported) disable the peace order, else 0.
    int16_t GameOption() override;

    // A section over a report text, for readers that hold the text already.
    static std::shared_ptr<IRaceSection> SectionFromText(const QString& text);
    // A name as one path component: bytes outside [A-Za-z0-9_-] become %XX.
    static QString SafeComponent(const QString& name);
    // Report files are 8-bit text in this code page.
    static QString DecodeReport(const QByteArray& bytes);

private:
    QString GameFolder() const;
    QString m_folder;
    QString m_game;
    QString m_race;  // the race of the last section handed out
};

// The player's memory of one race, in one file written whole at every change.
class CFileAIStore : public IAIStore {
public:
    explicit CFileAIStore(const QString& path);
    QString GetValue(const QString& key) override;
    void SetValue(const QString& key, const QString& text) override;
    std::optional<QByteArray> GetBlock(int index) override;
    void SetBlock(int index, const QByteArray& bytes) override;

private:
    void Write();
    QString m_path;
    std::map<QString, QString> m_values;
    std::map<int, QByteArray> m_blocks;
};

}  // namespace TELD

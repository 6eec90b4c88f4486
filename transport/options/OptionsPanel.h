#pragma once
// CTRNOptions: the transport settings panel that a host window embeds over
// one S_TRANSPORT_CONNECTION_MODE of its own (the program's defaults or one
// game's). "Connection type:" and "Transfer mode:" choose InetMode and
// TransferMode; below them the page of the chosen transfer mode edits its
// block. Every change is written straight into the caller's record (never
// copied) and announced once by configModified().
//
// Host use:
//     auto* panel = new CTRNOptions(hostPage);
//     connect(panel, &CTRNOptions::configModified, ...);  // enable Apply
//     panel->Create(hostPage, forGame, &record);   // record outlives the panel
// and read `record` when the user confirms. Connect before Create: a page
// that mends a stored value while opening (an unknown mail code page)
// announces that change at once.
#include <QWidget>
#include <array>
#include <memory>

#include "transport/options/OptionPages.h"

class QComboBox;
class QLabel;

class CTRNOptions : public QWidget {
    Q_OBJECT
public:
    explicit CTRNOptions(QWidget* parent = nullptr);
    ~CTRNOptions() override;

    // Builds the lists and the six pages over *mode (forGame nonzero for one
    // game's settings) as a child of parent. True on success; false when
    // mode is null or the panel was created already.
    bool Create(QWidget* parent, int forGame, S_TRANSPORT_CONNECTION_MODE* mode);

    QComboBox* ModeList() const { return m_cbMode; }
    QComboBox* InternetModeList() const { return m_cbInternetMode; }
    // The page of a row of the transfer-mode table (0 "Offline/File" ... 5 "By default").
    COptPageBase* Page(int row) const { return row >= 0 && row < 6 ? m_pages[row] : nullptr; }
    bool ForGame() const { return m_bForGame; }
    // When new turns are looked for, under the lists.
    QLabel* ScheduleLabel() const { return m_schedule; }

signals:
    // A setting of the record changed.
    void configModified();

private:
    void OnSelchangeMode();
    void OnSelchangeInternetMode();
    void OnModified();
    void ShowSchedule();

    QComboBox* m_cbMode = nullptr;
    QComboBox* m_cbInternetMode = nullptr;
    QLabel* m_schedule = nullptr;
    std::array<COptPageBase*, 6> m_pages{};
    bool m_bForGame = false;
    bool m_bInit = true;
    S_TRANSPORT_CONNECTION_MODE* m_pMode = nullptr;
    std::unique_ptr<CTRNOptionsModel> m_model;
};

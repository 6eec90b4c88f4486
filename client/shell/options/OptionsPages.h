#pragma once
// The pages of the options dialog: thin windows over the page cores
// (OptionsPageCores.h, HotKeysPageCore.h). Every control carries the object
// name "control<id>" of its template's control id, so tests and scripts find
// it. Each page edits the dialog's record (or the game record it was given)
// and tells the dialog after each change, which enables Apply.
// User-interface thread only.
#include <QWidget>
#include <memory>

#include "client/shell/options/HotKeysPageCore.h"
#include "client/shell/options/OptionsLinks.h"
#include "client/shell/options/OptionsPageCores.h"

class COptions;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QSlider;
class QTableWidget;

class COptPage : public QWidget {
    Q_OBJECT
public:
    COptPage(int templateId, COptions& dialog, S_GAMECONFIGURATION* game);
    int TemplateId() const { return m_templateId; }
    S_GAMECONFIGURATION* GameConfiguration() const { return m_game; }
    virtual void SetGameConfiguration(S_GAMECONFIGURATION* game) { m_game = game; }

protected:
    S_CONFIGURATION& Config();
    // Tells the dialog that the user changed a value.
    void Modified();
    ModifiedFn ModifiedCallback() {
        return [this] { Modified(); };
    }
    QCheckBox* MakeCheck(int control, int textId);
    // Column widths kept in the profile ("Dialog\<template>", one key per column).
    void KeepColumnWidths(QTableWidget* table, const QStringList& keys, const QList<int>& defaults);

    COptions& m_dialog;

private:
    int m_templateId;
    S_GAMECONFIGURATION* m_game = nullptr;
};

// "General": map drawing values.
class COptPageMain : public COptPage {
    Q_OBJECT
public:
    COptPageMain(COptions& dialog, S_GAMECONFIGURATION* game);
    CGeneralPageCore& Core() { return m_core; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CGeneralPageCore m_core;
    QLineEdit* m_radius = nullptr;
    bool m_starting = true;
};

// "Fonts": the 18 program fonts.
class COptPageFont : public COptPage {
    Q_OBJECT
public:
    COptPageFont(COptions& dialog, S_GAMECONFIGURATION* game);
    CFontsPageCore& Core() { return m_core; }
    void EndEdit(int row, int column, const QString& text);

private:
    void Refresh();
    CFontsPageCore m_core;
    QTableWidget* m_list = nullptr;
};

// "Colors": the program colour table.
class COptPageColors : public COptPage {
    Q_OBJECT
public:
    COptPageColors(COptions& dialog, S_GAMECONFIGURATION* game);
    CColorsPageCore& Core() { return m_core; }
    void Refresh();

private:
    void OnClicked(int row, int column);
    CColorsPageCore m_core;
    QTableWidget* m_list = nullptr;
    int m_sortColumn = -1;  // a second click on the same header turns the order round
    bool m_ascending = true;
};

// "Background": the picture under the star map (application's or a game's).
class COptPageBkgImage : public COptPage {
    Q_OBJECT
public:
    COptPageBkgImage(COptions& dialog, S_GAMECONFIGURATION* game);
    CBackgroundPageCore& Core() { return *m_core; }
    void UpdateEnabling();

private:
    std::unique_ptr<CBackgroundPageCore> m_core;
};

// "Hotkeys": the key bindings.
class COptPageHotkeys : public COptPage {
    Q_OBJECT
public:
    COptPageHotkeys(COptions& dialog, S_GAMECONFIGURATION* game);
    CHotkeysPageCore& Core() { return m_core; }
    QTableWidget* List() const { return m_list; }
    void Refresh();

private:
    void ContextMenu(const QPoint& pos);
    CHotkeysPageCore m_core;
    QTableWidget* m_list = nullptr;
    QComboBox* m_preset = nullptr;
};

// "Transport": hosts the transport's own settings panel, made by the
// program's factory (OptionsLinks.h); without one, or without settings to
// edit, the page says so and the settings stay as they are.
class COptPageTransport : public COptPage {
    Q_OBJECT
public:
    COptPageTransport(COptions& dialog, S_GAMECONFIGURATION* game);
    ~COptPageTransport() override;
    CTransportPageCore& Core() { return m_core; }
    // The hosted panel's window; null when the page has none.
    QWidget* Panel() const;

private:
    CTransportPageCore m_core;
    // Declared after the core: the panel, which reports into the core, goes first.
    std::unique_ptr<IOptionsTransportPanel> m_panel;
};

// "Transport\Chat": the chat settings panel over the record's default
// transport settings and chat superusers (application level only).
class COptPageChat : public COptPage {
    Q_OBJECT
public:
    explicit COptPageChat(COptions& dialog);
    ~COptPageChat() override;
    // The hosted panel's window; null when the page has none.
    QWidget* Panel() const;

private:
    std::unique_ptr<IOptionsTransportPanel> m_panel;
};

// "AI": how the automated player runs (application defaults or a game's).
class COptPageAI : public COptPage {
    Q_OBJECT
public:
    COptPageAI(COptions& dialog, S_GAMECONFIGURATION* game);
    CAIPageCore& Core() { return *m_core; }
    void UpdateEnabling();

private:
    std::unique_ptr<CAIPageCore> m_core;
};

// "Confirmations": which questions the program asks.
class COptPageConfirmations : public COptPage {
    Q_OBJECT
public:
    COptPageConfirmations(COptions& dialog, S_GAMECONFIGURATION* game);
};

// "Games": the branch of the open games; no controls of its own.
class COptPageGames : public COptPage {
    Q_OBJECT
public:
    COptPageGames(COptions& dialog, S_GAMECONFIGURATION* game);
};

// A game's own page: its rule bits.
class COptPageGameMain : public COptPage {
    Q_OBJECT
public:
    COptPageGameMain(COptions& dialog, S_GAMECONFIGURATION* game);
    CGameMainPageCore& Core() { return *m_core; }
    void UpdateEnabling();

private:
    std::unique_ptr<CGameMainPageCore> m_core;
};

// "Passwords": a game's races and their passwords.
class COptPageGamePassword : public COptPage {
    Q_OBJECT
public:
    COptPageGamePassword(COptions& dialog, S_GAMECONFIGURATION* game);
    CPasswordsPageCore& Core() { return *m_core; }
    QTableWidget* List() const { return m_list; }
    void Refresh();
    void EndEdit(int row, int column, const QString& text);

private:
    void ContextMenu(const QPoint& pos);
    std::unique_ptr<CPasswordsPageCore> m_core;
    QTableWidget* m_list = nullptr;
};

// "Race colors": the colours each race of a game is drawn in.
class COptPageGameColor : public COptPage {
    Q_OBJECT
public:
    COptPageGameColor(COptions& dialog, S_GAMECONFIGURATION* game);
    CRaceColorsPageCore& Core() { return *m_core; }
    void Refresh();

private:
    void OnClicked(int row, int column);
    std::unique_ptr<CRaceColorsPageCore> m_core;
    QTableWidget* m_list = nullptr;
    int m_sortColumn = 0;  // the rows start sorted by name, ascending
    bool m_ascending = true;
};

// "Scheduler": a game's turn schedule.
class COptPageGameScheduler : public COptPage {
    Q_OBJECT
public:
    COptPageGameScheduler(COptions& dialog, S_GAMECONFIGURATION* game);
    CSchedulerPageCore& Core() { return *m_core; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<CSchedulerPageCore> m_core;
    QLineEdit* m_days[7] = {};
};

// Opens the colour picker with the record's custom colours; false when cancelled.
bool PickOptionsColor(QWidget* parent, S_CONFIGURATION& config, COLORREF& color);

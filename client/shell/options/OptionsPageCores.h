#pragma once
// The logic of the options pages other than the hot keys: each core works
// directly on its part of the settings record (the application's part, or
// one game's record) and calls its modified function after every change the
// user made; the pages' windows only show values and forward edits. Nothing
// here reaches the live settings: that is Apply's work (OptionsBridge.h).
// User-interface thread only.
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "client/shell/options/OptionsRecord.h"

using ModifiedFn = std::function<void()>;

// ---- "Fonts" -----------------------------------------------------------------------------------
struct S_FONTROW {
    QString name, face, size, weight, decorate;
};

class CFontsPageCore {
public:
    // One row per program font, in the program's order, each over the record's
    // entry of its display name (made when missing).
    CFontsPageCore(S_CONFIGURATION& config, ModifiedFn modified);
    int RowCount() const { return int(m_entries.size()); }
    S_FONTROW Row(int row) const;
    // An in-place edit of a row's column; it applies to every selected row
    // and to the edited one. Column 0 (the name) is not editable.
    void Edit(const std::vector<int>& selected, int row, int column, const QString& text);
    // The installed font families, sorted, without duplicates.
    static QStringList FontFamilies();

private:
    std::vector<std::pair<QString, S_FONTSETTING*>> m_entries;
    ModifiedFn m_modified;
};

// ---- "Colors" ----------------------------------------------------------------------------------
class CColorsPageCore {
public:
    // One row per colour of the program's default list, in its order, over
    // the record's entry of the colour id (made when missing).
    CColorsPageCore(S_CONFIGURATION& config, ModifiedFn modified);
    int RowCount() const { return int(m_rows.size()); }
    QString Name(int row) const;
    const S_COLORITEM& Item(int row) const { return *m_rows.at(size_t(row)).second; }
    // The printer column opens a picker only for a colour that has one.
    bool CanPick(int row, int column) const;
    // A picked colour for column 0 (screen) or 1 (printer).
    void SetColor(int row, int column, COLORREF color);
    // Every row back to the default colour of the same name.
    void RestoreDefaults();
    // The rows in the order of a sort by column (0 screen, 1 printer, 2 name).
    void Sort(int column, bool ascending);

private:
    std::vector<std::pair<QString, S_COLORITEM*>> m_rows;
    ModifiedFn m_modified;
};

// ---- "Race colors" -----------------------------------------------------------------------------
class CRaceColorsPageCore {
public:
    // defaults: the program colours the race colours default to (ids 5, 6, 0, 0, 25, 26).
    CRaceColorsPageCore(S_GAMECONFIGURATION& game, const S_RACECOLORS& defaults, ModifiedFn modified);
    // Those defaults from a colour table (the options record's); a colour it lacks is black.
    static S_RACECOLORS ProgramDefaults(const std::map<int32_t, S_COLORITEM>& colors);

    int RowCount() const { return int(m_names.size()); }
    const std::u16string& Name(int row) const { return m_names.at(size_t(row)); }
    // Whether the game has the race's own colours (else it is drawn in grey text).
    bool HasOwnColors(int row) const;
    // The race's peace (column 1) or war (column 2) colour: own or default.
    COLORREF Color(int row, int column) const;
    // A click on the name: the race's own colours on or off; a second click
    // brings the same colours back.
    void ToggleOwn(int row);
    // A picked peace or war colour; the race gets own colours first when it has none.
    void SetColor(int row, int column, COLORREF color);
    // Names ending in "_RIP" (any case) come last in both directions.
    void Sort(int column, bool ascending);

private:
    S_RACECOLORS& EnsureEntry(const std::u16string& race);

    S_GAMECONFIGURATION& m_game;
    std::map<std::u16string, S_RACECOLORS> m_copy;
    S_RACECOLORS m_defaults;
    std::vector<std::u16string> m_names;
    ModifiedFn m_modified;
};

// ---- a game's own page: its rule bits ----------------------------------------------------------
struct S_OPTIONBIT {
    int bit;
    int control;
};
extern const std::array<S_OPTIONBIT, 21> kGameOptionBits;

class CGameMainPageCore {
public:
    CGameMainPageCore(S_GAMECONFIGURATION& game, ModifiedFn modified) : m_game(game), m_modified(std::move(modified)) {}
    bool IsChecked(int bit) const { return (m_game.Options >> bit) & 1u; }
    // Bits 1 and 4 rule which other boxes may be changed.
    bool IsEnabled(int bit) const;
    void SetBit(int bit, bool on);
    // False for the bits every options list sets and no rule of the program reads (3 and 6).
    static bool IsShown(int bit) { return bit != 3 && bit != 6; }

private:
    S_GAMECONFIGURATION& m_game;
    ModifiedFn m_modified;
};

// ---- "Passwords" -------------------------------------------------------------------------------
class CPasswordsPageCore {
public:
    enum class EEdit {
        Unchanged,
        Changed,
        Refused,   // the editor stays open: the name is another race's, or the text holds no valid value
        Restored,  // a removed race of that name came back in place of the row's
    };
    // newPassword makes the password a new race gets.
    CPasswordsPageCore(S_GAMECONFIGURATION& game, ModifiedFn modified, std::function<QString()> newPassword);
    // The rows: indexes of the race entries that are not removed.
    const std::vector<int>& Rows() const { return m_rows; }
    const S_OPTRACEENTRY& Entry(int row) const { return m_game.Races.at(size_t(m_rows.at(size_t(row)))); }
    // "New.n", the smallest n from 0 no entry has; answers the new row.
    int Add();
    // "<name>.n" for each row, the smallest n from 1 no entry has.
    void Copy(std::vector<int> rows);
    void Delete(std::vector<int> rows);
    void DeleteAll();
    EEdit SetPassword(int row, const QString& text);
    EEdit SetName(int row, const QString& text);
    // A random password of eight letters and digits.
    static QString RandomPassword();

private:
    bool NameTaken(const std::u16string& name) const;
    int AppendEntry(const std::u16string& name);

    S_GAMECONFIGURATION& m_game;
    ModifiedFn m_modified;
    std::function<QString()> m_newPassword;
    std::vector<int> m_rows;
};

// ---- "Scheduler" -------------------------------------------------------------------------------
class CSchedulerPageCore {
public:
    CSchedulerPageCore(S_GAMECONFIGURATION& game, ModifiedFn modified)
        : m_game(game), m_modified(std::move(modified)) {}
    QString DayText(int day) const;
    // Leaving a weekday's edit: the text replaces the day's times; answers
    // the text to show (the times written back).
    QString LeaveDay(int day, const QString& text);
    QDate Date() const;
    void SetDate(const QDate& date);
    bool Gmt() const { return m_game.Schedule.gmt; }
    void SetGmt(bool on);

private:
    S_GAMECONFIGURATION& m_game;
    ModifiedFn m_modified;
};

// ---- "General" ---------------------------------------------------------------------------------
class CGeneralPageCore {
public:
    CGeneralPageCore(S_CONFIGURATION& config, ModifiedFn modified)
        : m_config(config), m_modified(std::move(modified)) {}
    S_CONFIGURATION& Config() { return m_config; }
    void SetMapFlag(int index, bool on);
    void SetCloseMapOnEscape(bool on);
    void SetMapQuality(int quality);
    void SetObjectsSize(int size);
    void SetZoomStep(int step);
    // The radius text is stored only when it is a whole number from 1 to 8;
    // answers whether it is.
    bool SetRadiusText(const QString& text);

private:
    void Changed();
    S_CONFIGURATION& m_config;
    ModifiedFn m_modified;
};

// ---- "Confirmations" ---------------------------------------------------------------------------
extern const std::array<int, 8> kConfirmationControls;
// Whether some question of the program is governed by the bit (bits 1, 3 and 4 are only stored).
constexpr bool ConfirmationIsAsked(int bit) { return bit != 1 && bit != 3 && bit != 4; }

// ---- "Background" ------------------------------------------------------------------------------
class CBackgroundPageCore {
public:
    // image: the application's record or a game's; gameLevel shows "use the default".
    CBackgroundPageCore(S_BACKGROUNDIMAGE& image, bool gameLevel, ModifiedFn modified);
    const S_BACKGROUNDIMAGE& Image() const { return m_image; }
    bool GameLevel() const { return m_gameLevel; }
    bool UseDefault() const { return m_gameLevel && m_image.useDefault; }
    // The picture's fields are editable only while it is enabled and not the default one.
    bool FieldsEnabled() const { return m_image.enabled && !UseDefault(); }
    bool EnableBoxEnabled() const { return !UseDefault(); }
    void SetEnabled(bool on);
    void SetUseDefault(bool on);
    // Each posts only when the value differs.
    void SetPath(const QString& path);
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetLevel(int level);

private:
    S_BACKGROUNDIMAGE& m_image;
    bool m_gameLevel;
    ModifiedFn m_modified;
};

// ---- "AI" --------------------------------------------------------------------------------------
class CAIPageCore {
public:
    CAIPageCore(S_AISETTINGS& ai, bool gameLevel, ModifiedFn modified);
    const S_AISETTINGS& Settings() const { return m_ai; }
    bool GameLevel() const { return m_gameLevel; }
    bool UsesDefault() const { return m_gameLevel && m_ai.DefaultSettings; }
    // The flags and the mode buttons.
    bool SwitchesEnabled() const { return !UsesDefault(); }
    // The external program's fields.
    bool ProgramEnabled() const { return !UsesDefault() && m_ai.ModeAI == 1; }
    void SetShell(const QString& text);
    void SetExe(const QString& text);
    void SetParameters(const QString& text);
    void SetDirectory(const QString& text);
    void SetEnable(bool on);
    void SetAutoRun(bool on);
    void SetDefaultSettings(bool on);
    void SetMode(int mode);

private:
    void Changed();
    S_AISETTINGS& m_ai;
    bool m_gameLevel;
    ModifiedFn m_modified;
};

// ---- "Transport" -------------------------------------------------------------------------------
// The settings the hosted transport panel edits, in the transport's archive
// form: the application's defaults, or one game's connection settings (whose
// race list the panel never sees and this core never touches).
class CTransportPageCore {
public:
    CTransportPageCore(S_CONFIGURATION& config, S_GAMECONFIGURATION* game, ModifiedFn modified);
    bool ForGame() const { return m_game != nullptr; }
    // Empty when there is nothing to edit (no transport was linked when the record was filled).
    QByteArray Settings() const;
    // The panel's edited settings go into the record and the dialog is told;
    // bytes that do not read back whole are refused and change nothing.
    bool Take(const QByteArray& settings);

private:
    S_CONFIGURATION& m_config;
    S_GAMECONFIGURATION* m_game;
    ModifiedFn m_modified;
};

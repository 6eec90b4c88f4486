#pragma once
// Vendrop's work without its window: the table of interface languages, the
// choice kept in the main program's settings file (section "Settings", value
// "locale", read by the main program at start), and the start: a running main
// program is only brought to the front, otherwise the user chooses, the choice
// is recorded and the main program started.
//
// Plain values and blocking calls; one start per process, on the thread that
// owns the QCoreApplication.
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// Where Vendrop finds the main program and what the main program uses.
struct S_VENDROPPATHS {
    QString mainProgram;   // the program to start
    QString profilePath;   // its settings file (INI)
    QString instanceName;  // its single-instance socket
    QString tableFolder;   // where its string tables stand ("loc/" beside it)

    // For a Vendrop standing in selectorFolder: the main program "zelk" beside
    // it (a link is followed to the real program, whose folder decides the
    // settings file); that folder's "ZELK.ini" when one stands there (portable
    // use), else ~/.config/Lumivex/ZELK.ini, as the main program chooses.
    static S_VENDROPPATHS ForSelector(const QString& selectorFolder);
};

struct S_LANGUAGE {
    const char* code;  // the locale name the main program forms its string table's name from
    const char16_t* name;
};

class CVendropApp {
public:
    static constexpr int kLanguageCount = 3;
    // The marked index when the stored text is none of the codes.
    static constexpr int kNoLanguage = kLanguageCount;
    static constexpr int kCancelled = -1;
    // The main program could not be started (a message said so).
    static constexpr int kStartFailed = 1;

    // "eng", "rus", "ukr" in this order.
    static const std::array<S_LANGUAGE, kLanguageCount>& Languages();
    // Exact, case-sensitive; kNoLanguage when the text is not a code.
    static int IndexOf(const QString& code);
    // The code of an index; empty for any other index.
    static QString CodeOf(int index);
    // The file name of a language's string table ("ZELK_<code>.xml"); empty for an index without a code.
    static QString TableNameOf(int index);

    // The indices, in table order, of the languages whose string table is
    // installed: only these can be chosen, since the main program falls back
    // to English for any other.
    std::vector<int> Offered() const;

    // "ZELKSharedActivator-<user id>", the main program's per-user socket.
    static QString DefaultInstanceName();
    // Brings a running main program to the front through its single-instance
    // socket; false when none answers within waitMs.
    static bool RaiseRunning(const QString& instanceName, int waitMs = 3000);

    explicit CVendropApp(S_VENDROPPATHS paths);
    const S_VENDROPPATHS& Paths() const { return m_paths; }

    // The index of the stored language: "eng" when nothing usable is stored,
    // kNoLanguage when the stored text is not one of the codes.
    int ReadChoice() const;
    // Records the language of the index. False, writing nothing, for an index
    // without a code or a settings file that cannot be read or written.
    bool WriteChoice(int index) const;

    struct S_HOOKS {
        // Shows the offered languages with the index marked (kNoLanguage: none);
        // the chosen index, or none on cancel.
        std::function<std::optional<int>(int marked, const std::vector<int>& offered)> choose;
        // Starts the program detached; false when it could not be started.
        std::function<bool(const QString& program)> start;
        std::function<void(const QString& text)> message;
    };
    // Runs the whole start and returns the exit code: 0, kCancelled, or
    // kStartFailed (also when no language is installed at all).
    int InitInstance(const S_HOOKS& hooks);
    int ExitCode() const { return m_exitCode; }

    // Starts the program detached, in the current folder, without arguments.
    static bool StartDetached(const QString& program);

private:
    S_VENDROPPATHS m_paths;
    int m_exitCode = 0;
};

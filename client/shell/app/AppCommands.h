#pragma once
// The application's commands that concern the program as a whole: the about
// box, and the joining of the frame's commands to the application (check now,
// the personal server's new-game command). The program's version comes from
// the build. The original program also served its mail channel to other
// programs as a COM local server; there is no such thing on Linux, and the
// transport reaches the mail code in-process instead.
// User-interface thread only.
#include <QDialog>
#include <QString>
#include <map>
#include <string>
#include <vector>

class CImagesMap;
class CZELKApp;
class QLabel;
struct S_CONFIGURATION;
struct S_OPTRACEENTRY;

struct S_PROGRAMVERSION {
    unsigned major = 0, minor = 0, patch = 0, build = 0;
};
// The version of this build.
S_PROGRAMVERSION ProgramVersion();

// The about box: the "logo" picture at (10, 10) and the version line.
class CAboutDlg : public QDialog {
public:
    static constexpr int kDialogId = 100;
    CAboutDlg(CImagesMap& images, QWidget* parent = nullptr);
    QString VersionLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CImagesMap& m_images;
    QLabel* m_version;
};

// The Options command: fills a settings record from the application and the
// open games, shows the options dialog modally, and afterwards, whatever the
// user chose, stores the dialog's page and custom colours in the profile.
void OnOptions(CZELKApp& app);
// Writes an options record back into the application, its open games and
// the transport (Apply and OK of the options dialog); answers whether the
// default transport settings changed.
bool ApplyOptions(CZELKApp& app, const S_CONFIGURATION& config);
// The race list of every open game by game name, for the chat's accounts
// editor: races taken out of a list (removed, their name not from a report)
// are left out, the others keep their order. The map is emptied first.
void CollectChatRaces(CZELKApp& app, std::map<std::u16string, std::vector<S_OPTRACEENTRY>>& races);
// The personal server's new-game-from-a-scenario command: the scenario
// selector over the main frame; on OK the personal server makes the game.
void OnNewScenarioGame(CZELKApp& app);

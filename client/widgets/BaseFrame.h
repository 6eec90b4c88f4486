#pragma once
// Bases of the client's document windows.
//
// CBaseFrame: every document window (shown in the main window's MDI area, or
// inside a docking bar). It knows the view command id it shows (also the
// string id of its caption), keeps its placement in the window context of
// that id, and rebuilds its caption from the game it shows: "view name (game:
// turn:revision) suffix". Its pane is the central widget.
//
// CBaseView: the mixin of every view inside a frame (CBaseViewOf<QtClass>
// adds it to a Qt widget class): view id, a caption suffix, refreshing on
// option changes, becoming the active view when clicked, and closing its
// frame on Escape when the frame allows it.
//
// Ownership: Qt's parent chain. A frame does not own its document. Everything
// here runs on the user-interface thread; workers reach frames and views only
// through calls queued to that thread.
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QString>
#include <cstdint>
#include <functional>

#include "client/script/GameKey.h"
#include "client/widgets/WindowInterfaces.h"

class CBaseFrame;
class CBaseView;

// What frames need of the game document they show.
class IFrameDocument {
public:
    virtual ~IFrameDocument() = default;
    virtual QString GameName() const = 0;
    virtual S_GAMEKEY CurrentGameKey() const = 0;
    // The document may refuse to let a frame close (unsaved work).
    virtual bool CanCloseFrame(CBaseFrame*) { return true; }
    // Closes every frame of the game (the map frame closes the whole document).
    virtual void OnCloseDocument() {}
};

// The program's option flags (set by the application); bit 0x20: Escape asks before it closes the map.
uint32_t ProgramOptionFlags();
void SetProgramOptionFlags(uint32_t flags);
constexpr uint32_t OPTION_ASK_BEFORE_ESCAPE_CLOSES_MAP = 0x20;

// Asks a Yes/No/Cancel question (No by default); tests replace it.
using QuestionHook = std::function<int(QWidget* parent, const QString& text)>;
QuestionHook SetQuestionHook(QuestionHook hook);
int AskQuestion(QWidget* parent, const QString& text);

class CBaseFrame : public QMainWindow, public IContextWindow {
public:
    explicit CBaseFrame(QWidget* parent = nullptr);

    uint32_t viewId = 0;
    void SetDocument(IFrameDocument* document) { m_document = document; }
    IFrameDocument* Document() const { return m_document; }
    // The pane (the first pane of the frame).
    QWidget* Pane() const { return centralWidget(); }
    CBaseView* ActiveView() const { return m_activeView; }
    void SetActiveView(CBaseView* view) { m_activeView = view; }

    // Rebuilds the caption; passed is used when no caption can be built.
    virtual void UpdateCaption(const QString& passed = QString());
    // The frame's window in its host: the MDI sub-window around it, or itself.
    QWidget* HostWindow();
    // Closes the frame's window (through its MDI sub-window when it has one).
    void CloseFrame();
    // Called by whoever hosts the frame when it becomes active or inactive; the
    // frame's windows that follow activation hear it.
    virtual void OnActivated(bool active);
    // Asked when a view of the frame gets Escape: true keeps the frame open.
    virtual bool KeepsOpenOnEscape() { return false; }

    // Placement, then whatever the frame's panes keep.
    void SaveToContext() override { OnSaveContext(); }
    void RestoreFromContext() override { OnRestoreContext(); }

    // The caption formed for the parts (suffix already with its blank).
    static QString FormatCaption(const QString& viewName, const QString& game, const S_GAMEKEY& key,
                                 const QString& suffix);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    virtual void OnSaveContext();
    virtual void OnRestoreContext();
    // Grows the normal rectangle to what the frame needs; nothing by default.
    virtual void AdjustNormalPosition(QRect& normal) {}
    void SavePlacement();
    void RestorePlacement();

private:
    IFrameDocument* m_document = nullptr;
    CBaseView* m_activeView = nullptr;
    QMetaObject::Connection m_hostConnection;
    QRect m_normalGeometry;  // the MDI sub-window's last geometry while neither maximised nor minimised
};

class CBaseView : public IOptionsListener {
public:
    virtual ~CBaseView() = default;

    uint32_t viewId = 0;
    // Appended to the frame caption; empty by default.
    virtual QString GetTitleSuffix() { return QString(); }
    // Redraws the view.
    virtual void Refresh();
    // The game's data changed (a turn switch among them): the caption follows by default.
    virtual void OnGameDataChanged() { UpdateFrameTitle(); }
    // New colours, fonts or switches show at once.
    void OnOptionsChanged(bool) override { Refresh(); }
    // The frame around the view, or null.
    CBaseFrame* Frame() const;
    // Makes the frame rebuild its caption.
    void UpdateFrameTitle();
    // Escape: asks the frame, and closes it (queued) unless the frame keeps open.
    void HandleEscape();
    virtual QWidget* Widget() = 0;
    const QWidget* Widget() const { return const_cast<CBaseView*>(this)->Widget(); }

    static CBaseView* FromWidget(QWidget* widget) { return dynamic_cast<CBaseView*>(widget); }

protected:
    // True for views whose Escape closes their frame (tables, trees).
    virtual bool EscapeClosesFrame() const { return false; }
    // The shared handling of mouse presses and keys; the widget's own handling follows.
    void HandleViewEvent(QEvent* event);
};

// A Qt widget class with the view base mixed in.
template <typename QtBase>
class CBaseViewOf : public QtBase, public CBaseView {
public:
    using QtBase::QtBase;
    QWidget* Widget() override { return this; }

protected:
    bool event(QEvent* e) override {
        HandleViewEvent(e);
        return QtBase::event(e);
    }
};

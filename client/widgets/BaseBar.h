#pragma once
// CBaseBar: a docking bar of the main window that hosts one frame per open
// game, all lying on top of each other and filling the bar. Documents are
// added and removed as games open and close, and the main window resets the
// bar when it closes. A subclass makes the frame of a document. The bar owns
// the frames it made (Qt children); it does not own documents.
// User-interface thread only.
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>

#include "client/widgets/BaseFrame.h"

// A bar that keeps something for each open game. The main window, as it
// closes, tells every bar (and every window in a bar) that keeps such things
// to forget all games at once, before the games themselves close.
class IGamesBar {
public:
    virtual ~IGamesBar() = default;
    virtual void AllClosed() = 0;
};

class CBaseBar : public QDockWidget, public IGamesBar {
public:
    explicit CBaseBar(const QString& title, QWidget* parent = nullptr);

    // Documents ever registered; never decreases.
    int frameCount = 0;
    // Registered documents and their registration numbers.
    std::map<IFrameDocument*, int> documents;

    // The container the hosted frames are children of.
    QWidget* Container() const { return m_container; }
    // Every hosted frame gets the bar's whole client area.
    void LayoutChildren();

    // Makes and shows the document's frame, once per document; a null document is ignored.
    void AddDocument(IFrameDocument* document);
    // Forgets the document; the document closes its frame itself.
    void RemoveDocument(IFrameDocument* document) { documents.erase(document); }
    // Forgets every document; the frames stay.
    void Reset() { documents.clear(); }
    void AllClosed() override { Reset(); }

protected:
    // Makes the frame of the document inside Container(); number is the registration number.
    virtual QWidget* CreateDocumentFrame(IFrameDocument* document, int number) = 0;

private:
    class CContainer;
    QWidget* m_container;
};

// CDocumentFramesBar: a bar base whose frames a factory makes, one per game
// (the program hands it the factory of its bar's view). The frames lie on top
// of each other; the one of the game the user works in is shown, the others
// wait hidden beneath it. The bar owns its frames and closes a game's frame
// when the game closes. User-interface thread only.
class CDocumentFramesBar : public CBaseBar {
public:
    // Makes the frame of the document inside parent (null: the document has none here).
    using Factory = std::function<QWidget*(IFrameDocument* document, QWidget* parent)>;
    using CBaseBar::CBaseBar;

    void SetFactory(Factory factory) { m_factory = std::move(factory); }
    // The document's frame; null when it has none.
    QWidget* FrameOf(IFrameDocument* document) const;
    // Shows the document's frame and hides the others (null: none is shown).
    void ShowDocument(IFrameDocument* document);
    IFrameDocument* ShownDocument() const { return m_shown; }
    QWidget* ShownFrame() const { return FrameOf(m_shown); }
    // The game closed: the bar forgets it and its frame goes.
    void CloseDocument(IFrameDocument* document);

protected:
    QWidget* CreateDocumentFrame(IFrameDocument* document, int number) override;

private:
    Factory m_factory;
    std::map<IFrameDocument*, QPointer<QWidget>> m_frames;
    IFrameDocument* m_shown = nullptr;
};

// The view of that class in the frame the bar shows (the frame's central widget, or the
// frame itself); null when the bar is no frames bar, shows none, or shows another view.
template <typename T>
T* ShownViewOf(QWidget* bar) {
    auto* frames = dynamic_cast<CDocumentFramesBar*>(bar);
    QWidget* frame = frames ? frames->ShownFrame() : nullptr;
    if (!frame) return nullptr;
    if (auto* view = qobject_cast<T*>(frame)) return view;
    auto* window = qobject_cast<QMainWindow*>(frame);
    return window ? qobject_cast<T*>(window->centralWidget()) : nullptr;
}

// The main window's focus-mode record: values by (control id, setting name).
class CWindowLayout {
public:
    void SetValue(int controlId, const QString& name, int value) { m_values[{controlId, name}] = value; }
    // The value as a byte flag, 0 when absent.
    uint8_t GetFlag(int controlId, const QString& name) const {
        auto it = m_values.find({controlId, name});
        return it == m_values.end() ? 0 : uint8_t(it->second);
    }

private:
    std::map<std::pair<int, QString>, int> m_values;
};

// A window that takes part in the main window's focus mode: saving records
// into the layout what of the window is visible and hides its bars; restoring
// shows again what the layout recorded.
class ILayoutWindow {
public:
    virtual ~ILayoutWindow() = default;
    virtual void SaveLayout(CWindowLayout& layout) = 0;
    virtual void RestoreLayout(CWindowLayout& layout) = 0;
};

#pragma once
// Resizable dialogs: IResizible records a dialog's controls with an anchor
// kind each, moves them when the dialog is resized, and keeps the dialog's
// position in the profile section "Dialog\<id>" ("WndPosition" = left, top,
// width, height). CResizableDialog is a QDialog wired to it. The dialog owns
// its controls; the records only point at them (a destroyed control is
// skipped). User-interface thread only.
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <vector>

class IResizible {
public:
    // Anchor kinds: which edges follow the dialog's growth (dx, dy) or half of it (hx).
    enum Anchor : int {
        FollowRight = 2,
        FollowBottom = 3,
        Grow = 4,
        GrowHeight = 7,
        FollowCorner = 10,
        GrowWidthFollowBottom = 11,
        FollowRightGrowHeight = 12,
        CentreFollowBottom = 13,
        GrowWidth = 14,
        LeftOfPairFollowBottom = 15,
        RightOfPairFollowBottom = 16,
    };

    explicit IResizible(uint32_t dialogId) : dialogId(dialogId) {}
    virtual ~IResizible() = default;

    // Takes the dialog and its window and client rectangles as they are now.
    void InitResizing(QWidget* dialog);
    // Records a control (a direct child of the dialog) with its rectangle now.
    void AddControl(QWidget* control, int anchor);
    // Moves the dialog to its stored position (when one is stored whole) and allows saving it.
    void RestoreWindowPosition();
    // Saves the position, then moves every recorded control that still exists.
    void Resize(int width, int height);
    // Writes the position when it was looked up and the dialog has a rectangle.
    void SaveWindowRect();

    // The control's rectangle for a client area of the new size.
    static QRect AnchoredRect(const QRect& initial, int anchor, const QSize& initialClient, const QSize& client);
    QString Section() const;

    struct S_CONTROL {
        QRect rect;
        int anchor;
        QPointer<QWidget> control;
    };

    uint32_t dialogId;
    QPointer<QWidget> dialog;
    QRect initialWindowRect;
    QRect initialClientRect;
    std::vector<S_CONTROL> controls;
    bool positionLoaded = false;
};

// A dialog that resizes its recorded controls and remembers where it stood.
// Subclasses build their controls, call InitResizing(this), AddControl for
// each control that follows the size, then RestoreWindowPosition().
class CResizableDialog : public QDialog, public IResizible {
public:
    CResizableDialog(uint32_t dialogId, QWidget* parent = nullptr) : QDialog(parent), IResizible(dialogId) {}

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
};

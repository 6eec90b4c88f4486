// One page of the program's Options dialog, driven as the player does: the
// dialog opened from the main window's Options command, the page picked by its
// path in the dialog's tree, its controls set by the caller, then OK.
#pragma once

#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>

#include "client/shell/frame/MainFrame.h"
#include "client/shell/options/OptionsDialog.h"
#include "client/shell/options/OptionsPages.h"
#include "testsupport/Modal.h"

namespace e2esupport {

// Opens Options, selects the page whose path is `path` ("General",
// "Games\\galaxy7\\Background"; letters of any case, as a game's pages are
// named as its file is), runs `drive` on the page and presses OK when the
// dialog is still up. `drive` answers why it could not do its part (an empty
// text when it did); the dialog is then cancelled. The answer is empty when
// the page was changed and taken, else what went wrong.
inline QString OnOptionsPage(CZELKMainFrame& frame, const QString& path,
                             const std::function<QString(QWidget& page)>& drive) {
    QString why;
    const bool shown = WithModal<COptions>(
        [&] {
            frame.UpdateCommands();
            if (QAction* options = frame.Action(MAINFRAME::ID_OPTIONS))
                options->trigger();
            else
                why = QStringLiteral("the main window has no Options command");
        },
        [&](COptions& dialog) {
            int tile = -1;
            for (size_t i = 0; i < dialog.Tiles().size() && tile < 0; ++i)
                if (dialog.Tiles()[i].path.compare(path, Qt::CaseInsensitive) == 0) tile = int(i);
            QWidget* page = tile < 0 ? nullptr : (dialog.SelectTile(tile), dialog.Page(tile));
            why = page ? drive(*page) : QStringLiteral("Options has no page \"%1\"").arg(path);
            if (!why.isEmpty()) {
                dialog.reject();
                return;
            }
            // An Enter in one of the page's fields may have been the dialog's OK already.
            if (dialog.isVisible())
                QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
    if (!shown && why.isEmpty()) why = QStringLiteral("the Options dialog did not show");
    return why;
}

}  // namespace e2esupport

#pragma once
// Driving a modal dialog from a test: the dialog's own event loop runs inside
// the call that opens it, so the test reaches it from a timer started before.
#include <QApplication>
#include <QTimer>
#include <functional>

#include "testsupport/Wait.h"

namespace testsupport {

// Runs `drive` on the modal dialog of type T once it shows, while `open` runs it;
// answers whether the dialog showed within the limit.
template <class T>
bool WithModal(const std::function<void()>& open, const std::function<void(T&)>& drive, int limitMs = 10000) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        T* dialog = nullptr;
        if (!WaitUntil(
                [&] {
                    dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
                    return dialog != nullptr;
                },
                limitMs))
            return;
        seen = true;
        drive(*dialog);
    });
    open();
    return seen;
}

}  // namespace testsupport

using testsupport::WithModal;

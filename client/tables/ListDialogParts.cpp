/*
 * Supplies building blocks for list dialogs: an error label, an OK and Cancel row, and column
 * widths that persist in the application profile. The widgets get the dialog as parent, which
 * therefore deletes them.
 */
#include "client/tables/ListDialogParts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/Profile.h"

QLabel* AddErrorLine(QDialog* dialog, QVBoxLayout* layout) {
    auto* error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("error"));
    error->setStyleSheet(QStringLiteral("color: #b00000"));
    error->setWordWrap(true);
    layout->addWidget(error);
    return error;
}

QDialogButtonBox* AddOkCancel(QDialog* dialog, QVBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

void KeepColumnWidths(QTreeWidget* list, const QString& section, std::span<const char* const> keys, int defaultWidth) {
    CProfile* profile = CProfile::App();
    const int count = int(keys.size());
    for (int i = 0; i < count; ++i) {
        // A read default of 0 stands for a width not stored, so zero, negative and missing values
        // all give defaultWidth.
        const int width = profile ? profile->GetInt(section, QString::fromLatin1(keys[size_t(i)]), 0) : 0;
        list->setColumnWidth(i, width > 0 ? width : defaultWidth);
    }
    // Connected after the loop, so applying the starting widths does not write them back. The
    // lambda copies the span but not the array behind it, so the keys must live as long as the
    // list.
    QObject::connect(list->header(), &QHeaderView::sectionResized, list,
                     [section, keys, count](int column, int, int width) {
                         // Columns without a key are resized freely but not stored.
                         if (CProfile* p = CProfile::App(); p && column >= 0 && column < count)
                             p->WriteInt(section, QString::fromLatin1(keys[size_t(column)]), width);
                     });
}

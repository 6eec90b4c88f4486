#pragma once
// COrderValidator: shows each line of an orders text beside its normalised
// form before the text leaves the editor. OK takes the normalised forms,
// "As written" keeps the text, Cancel abandons the copy, save or send.
// User-interface thread only.
#include <QDialog>

#include "client/orders/OrderRecords.h"

class QTreeWidget;

class COrderValidator : public QDialog {
public:
    enum EResult { UseNormalized = 1, AsWritten = 1458, Abandon = 0 };

    // One row per line of the request's range.
    COrderValidator(const S_ORDERREQUEST& request, QWidget* parent = nullptr);
    QTreeWidget* List() const { return m_List; }

private:
    QTreeWidget* m_List;
};

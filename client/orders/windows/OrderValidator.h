#pragma once
// COrderValidator: shows each line of an orders text beside its normalised
// form and, for a line the order reader refused, its reason (such lines are
// red; a line only rewritten is not) before the text leaves the editor. OK takes the normalised forms,
// "As written" keeps the text, Cancel abandons the copy, save or send.
// User-interface thread only.
#include <QDialog>

#include "client/orders/OrderRecords.h"

class QLabel;
class QTreeWidget;

class COrderValidator : public QDialog {
public:
    enum EResult { UseNormalized = 1, AsWritten = 1458, Abandon = 0 };
    // Its texts besides the shared ones: the reason column's title, the validated
    // cell of a line the validated text leaves out, the count of wrong lines, the
    // line shown when no line is wrong but some are rewritten, the title with what
    // waits on the answer.
    enum EText : int {
        TextReason = 46123,
        TextLeftOut = 46124,
        TextWrongLines = 46125,
        TextRewritten = 46242,
        TextTitle = 46243,
        TextBeforeEndOfTurn = 46244,
        TextBeforeSend = 46245,
        TextBeforeSave = 46246,
        TextBeforeCopy = 46247,
    };

    // One row per line of the request's range.
    COrderValidator(const S_ORDERREQUEST& request, QWidget* parent = nullptr);
    QTreeWidget* List() const { return m_List; }
    // The line above the list: how many lines are wrong, or that some are only rewritten.
    QLabel* Summary() const { return m_Summary; }

private:
    QTreeWidget* m_List;
    QLabel* m_Summary;
};

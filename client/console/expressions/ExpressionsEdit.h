#pragma once
// CExpressionsEdit: the expression editor dialog of the table views, the map
// rules and the filter manager. The text is edited with its tokens coloured;
// beside it the objects of the table's kind, the picked object's fields and
// the variables and functions, whose names are dragged into the text; the
// value of the text on the picked object is shown a moment after typing
// stops. OK hands the caller the text as one line; it is not checked here.
#include "client/console/expressions/ExpressionDialog.h"
#include "client/console/expressions/ExpressionsHelper.h"

class QLineEdit;

class CExpressionsEdit : public CExpressionDialog, public CExpressionsHelper {
    Q_OBJECT
public:
    static constexpr int kDialogId = 340;

    // display: the program's fonts (null: the built-in ones); they outlive the dialog.
    CExpressionsEdit(CTableCatalog& catalog, const QString& expression, CGameParts* doc, int32_t viewId,
                     QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    // The text without its line breaks.
    QString Expression() const;
    QString Result() const;

protected:
    // The value of the text on the picked object.
    void Evaluate() override;
    void ShowTokens(const S_COMPILEDEXPRESSION& expression) override;

private:
    QLineEdit* m_result;
};

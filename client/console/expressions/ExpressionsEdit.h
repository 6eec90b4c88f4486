#pragma once
// CExpressionsEdit: the expression editor dialog of the table views, the map
// rules and the filter manager. The text is edited with its tokens coloured;
// beside it the objects of the table's kind, the picked object's fields and
// the variables and functions, whose names are dragged into the text; the
// value of the text on the picked object is shown a moment after typing
// stops. OK hands the caller the text as one line; it is not checked here.
#include <QDialog>
#include <QTimer>

#include "client/console/expressions/ExpressionsHelper.h"

class QLineEdit;
class QListWidget;
class QTextEdit;
class QTreeWidget;

class CExpressionsEdit : public QDialog, public CExpressionsHelper {
    Q_OBJECT
public:
    static constexpr int kDialogId = 340;
    static constexpr int kTimerMs = 500;

    CExpressionsEdit(const QString& expression, CZELKDoc* doc, int32_t viewId, QWidget* parent = nullptr);
    ~CExpressionsEdit() override;

    // The text without its line breaks.
    QString Expression() const;
    QString Result() const;
    QTextEdit* Editor() const { return m_editor; }
    QListWidget* Objects() const { return m_objects; }
    QTreeWidget* Fields() const { return m_fields; }
    QTreeWidget* Help() const { return m_help; }
    // One tick of the evaluation timer (the timer calls it every 500 ms).
    void Tick();

protected:
    void ShowTokens(const S_COMPILEDEXPRESSION& expression) override;

private:
    void ShowFields();
    void SaveColumns();

    QListWidget* m_objects;
    QTreeWidget* m_fields;
    QTreeWidget* m_help;
    QTextEdit* m_editor;
    QLineEdit* m_result;
    QTimer m_timer;
    int m_countdown = 0;
    bool m_colouring = false;
};

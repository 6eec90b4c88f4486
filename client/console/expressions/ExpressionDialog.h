#pragma once
// CExpressionDialog: what the dialogs that edit an expression share (the
// expression editor of the tables and the colour-rules editor): the objects
// of the table's kind, the picked object's fields and the variables and
// functions, whose names are dragged into the text; the text editor in the
// map footer font; OK and Cancel; the lists' column widths, kept in the
// profile; and the countdown that evaluates the text a moment after typing
// stops. Each dialog lays the parts out with its own and says what an
// evaluation shows. UI thread.
#include <QColor>
#include <QDialog>
#include <QStringList>
#include <QTimer>

class CDisplaySettings;
class CExpressionsHelper;
class QDialogButtonBox;
class QListWidget;
class QSplitter;
class QTextEdit;
class QTreeWidget;

class CExpressionDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 500;

    // Stops the countdown and keeps the lists' column widths.
    ~CExpressionDialog() override;

    QTextEdit* Editor() const { return m_editor; }
    QListWidget* Objects() const { return m_objects; }
    QTreeWidget* Fields() const { return m_fields; }
    QTreeWidget* Help() const { return m_help; }
    // One tick of the evaluation timer (the timer calls it every kTimerMs):
    // the text is evaluated when the countdown reaches 0.
    void Tick();

protected:
    // section: the profile section of the column widths; the captions of the fields and help lists;
    // display: the program's fonts and colours (null: the built-in ones), which outlive the dialog.
    CExpressionDialog(QString section, const QStringList& fieldCaptions, const QStringList& helpCaptions,
                      QWidget* parent, const CDisplaySettings* display);

    const CDisplaySettings* Display() const { return m_display; }

    // The objects, fields and help lists side by side.
    QSplitter* MakeLists();
    // OK and Cancel, closing the dialog.
    QDialogButtonBox* MakeButtons();
    // Fills the lists from the helper (the dialog itself, now built), reads
    // the column widths, puts the text in the editor and starts the timer.
    // Typing counts down from 4 ticks, picking another object from 1.
    void Start(CExpressionsHelper& helper, const QString& expression);
    // The countdown ended: shows what the text gives.
    virtual void Evaluate() = 0;
    // The colour of a token kind in the editor: string literals, function names, column references.
    static QColor TokenColour(int kind);

    int m_countdown = 0;
    bool m_colouring = false;  // the dialog colours the tokens: not typing

private:
    void ShowFields();

    const QString m_section;
    const CDisplaySettings* m_display;
    CExpressionsHelper* m_helper = nullptr;
    QListWidget* m_objects;
    QTreeWidget* m_fields;
    QTreeWidget* m_help;
    QTextEdit* m_editor;
    QTimer m_timer;
};

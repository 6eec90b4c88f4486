#pragma once
// CColorsEdit: the colour-rules editor, the expression editor of a colour
// rule. Beside the objects, fields and help of the expression editor it shows
// a sample in the colour that the text gives on the picked object, on one of
// four backgrounds (the choice is kept in the profile), a list of the colour
// dictionary's names and a colour picker, which insert colour literals. The
// sample follows the text a moment after typing stops; a text that does not
// compile shows its error and a black sample. OK hands the caller the text,
// each line break a blank; it is not checked here. UI thread.
#include <QDialog>
#include <QTimer>

#include "client/console/tools/ColorsEditCore.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTextEdit;
class QTreeWidget;

class CColorsEdit : public QDialog, public CColorsEditCore {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 500;

    CColorsEdit(const QString& expression, CZELKDoc* doc, int32_t viewId, QWidget* parent = nullptr);
    ~CColorsEdit() override;

    // The text as one line, each line break a blank.
    QString Expression() const;
    QTextEdit* Editor() const { return m_editor; }
    QLabel* Sample() const { return m_sample; }
    QLabel* Error() const { return m_error; }
    QComboBox* Backgrounds() const { return m_backgrounds; }
    QComboBox* Names() const { return m_names; }
    QListWidget* Objects() const { return m_objects; }
    COLORREF SampleText() const { return m_sampleText; }
    COLORREF SampleBackground() const { return m_sampleBackground; }
    // One tick of the evaluation timer (the timer calls it every 500 ms).
    void Tick();
    // Replaces the editor's selection with the text and selects it.
    void Insert(const QString& text);
    void PickColor();

protected:
    void ShowTokens(const S_COMPILEDEXPRESSION& expression) override;

private:
    void ShowFields();
    void BackgroundChanged(int mode);
    void ShowSample();

    QListWidget* m_objects;
    QTreeWidget* m_fields;
    QTreeWidget* m_help;
    QTextEdit* m_editor;
    QLabel* m_sample;
    QLabel* m_error;
    QComboBox* m_backgrounds;
    QComboBox* m_names;
    QPushButton* m_picker;
    QTimer m_timer;
    int m_countdown = 0;
    bool m_colouring = false;
    COLORREF m_sampleText = 0;
    COLORREF m_sampleBackground = 0;
};

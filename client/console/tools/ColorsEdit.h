#pragma once
// CColorsEdit: the colour-rules editor, the expression editor of a colour
// rule. Beside the objects, fields and help of the expression editor it shows
// a sample in the colour that the text gives on the picked object, on one of
// four backgrounds (the choice is kept in the profile), a list of the colour
// dictionary's names and a colour picker, which insert colour literals. The
// sample follows the text a moment after typing stops; a text that does not
// compile shows its error and a black sample. OK hands the caller the text,
// each line break a blank; it is not checked here. UI thread.
#include "client/console/expressions/ExpressionDialog.h"
#include "client/console/tools/ColorsEditCore.h"

class QComboBox;
class QLabel;
class CLabel;
class QPushButton;

class CColorsEdit : public CExpressionDialog, public CColorsEditCore {
    Q_OBJECT
public:
    // display: the program's fonts and colours (null: the built-in ones); they outlive the dialog.
    CColorsEdit(CTableCatalog& catalog, const QString& expression, const CTableSettings* tables, CGameParts* doc,
                int32_t viewId, QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);

    // The text as one line, each line break a blank.
    QString Expression() const;
    CLabel* Sample() const { return m_sample; }
    QLabel* Error() const { return m_error; }
    QComboBox* Backgrounds() const { return m_backgrounds; }
    QComboBox* Names() const { return m_names; }
    COLORREF SampleText() const { return m_sampleText; }
    COLORREF SampleBackground() const { return m_sampleBackground; }
    // Replaces the editor's selection with the text and selects it.
    void Insert(const QString& text);
    void PickColor();

protected:
    // The sample in the colour the text gives, or the error of a text that does not compile.
    void Evaluate() override;
    void ShowTokens(const S_COMPILEDEXPRESSION& expression) override;

private:
    void BackgroundChanged(int mode);
    void ShowSample();

    CLabel* m_sample;
    QLabel* m_error;
    QComboBox* m_backgrounds;
    QComboBox* m_names;
    QPushButton* m_picker;
    COLORREF m_sampleText = 0;
    COLORREF m_sampleBackground = 0;
};

/*
 * Builds the two callbacks through which table windows open a text editor. Each call makes a new
 * modal dialog on the stack, runs it and returns the edited text.
 */
#include "client/console/tools/ToolEditors.h"

#include "client/console/expressions/ExpressionsEdit.h"
#include "client/console/tools/ColorsEdit.h"
#include "client/document/DocumentServices.h"
#include "client/tables/TableEditors.h"

S_TABLEEDITORS MakeToolEditors(CTableCatalog& catalog, IDocumentHost* host,
                               std::function<CGameParts*(QWidget* from)> documentOf) {
    S_TABLEEDITORS editors;
    // The catalog is captured by reference and the host as a pointer, while documentOf is copied;
    // game and display settings are looked up at each opening.
    editors.expression = [&catalog, host, documentOf](const QString& text, int32_t tableId,
                                                      QWidget* from) -> std::optional<QString> {
        CExpressionsEdit editor(catalog, text, documentOf ? documentOf(from) : nullptr, tableId, from,
                                host ? host->Display() : nullptr);
        // Cancelling gives no value, which differs from accepting an empty text.
        if (editor.exec() != QDialog::Accepted) return std::nullopt;
        return editor.Expression();
    };
    editors.colorRule = [&catalog, host, documentOf](const QString& text, int32_t tableId,
                                                     QWidget* from) -> std::optional<QString> {
        // Unlike the expression editor, this one also takes the host's table settings.
        CColorsEdit editor(catalog, text, host ? host->TableSettings() : nullptr,
                           documentOf ? documentOf(from) : nullptr, tableId, from, host ? host->Display() : nullptr);
        if (editor.exec() != QDialog::Accepted) return std::nullopt;
        return editor.Expression();
    };
    return editors;
}

#pragma once
// CTemplateEditor: the text of one template. A header shows the template's
// name and creation time (or that no template is shown); the text is edited
// in the "Mail editor" font. The edited text goes back to its store when the
// editor loses focus, before it shows another template and when it closes.
// Opening a program template that another editor holds unsaved changes of
// takes those changes over. UI thread.
#include <memory>

#include "client/mail/GameTemplates.h"
#include "client/mail/TemplatesCore.h"
#include "client/widgets/ExRichEditView.h"

class CTemplatesBroadcast;

class CTemplateEditor : public CExRichEditView {
public:
    // broadcast: the program's template windows, which hand unsaved changes of a template to each
    // other (null: the editor keeps to itself).
    // display: the program's fonts (null: the mail editor font's default); they outlive the editor.
    CTemplateEditor(CMailTemplateContainer* program, std::shared_ptr<CGameTemplates> game,
                    CTemplatesBroadcast* broadcast = nullptr, QWidget* parent = nullptr,
                    const CDisplaySettings* display = nullptr);
    ~CTemplateEditor() override;

    // Shows the item's template (type -1: none).
    void ShowTemplate(const S_MAILTEMPLATEITEM& item);
    void ShowNone();
    // Writes a changed text into the template's store.
    void StoreText();
    // The handover: when this editor shows the item's template with unsaved
    // changes, stores them and answers true with its item.
    bool HandOver(S_MAILTEMPLATEITEM& item);

    const S_MAILTEMPLATEITEM& Shown() const { return m_shown; }
    QString HeaderText() const { return m_header; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    CMailTemplateContainer* Store(bool common) const;
    void ShowEmpty();

    CMailTemplateContainer* m_program;
    std::shared_ptr<CGameTemplates> m_game;
    CTemplatesBroadcast* m_broadcast;
    S_MAILTEMPLATEITEM m_shown = S_MAILTEMPLATEITEM::New(true, -1);
    QString m_header;
};

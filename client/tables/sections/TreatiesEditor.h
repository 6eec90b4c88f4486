#pragma once
// The treaty dialog: CTreatyForm is what it does without a window (the values
// it opens with, the checks and the treaty it gives on OK); CTreatyEditor is
// the dialog over it: two race boxes that also take a typed name, the first
// and last turn, and the treaty's text. User-interface thread only.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "client/document/DocumentRecords.h"
#include "client/script/GameKey.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CTreatyForm {
public:
    static constexpr int kMaxTurn = 32767;

    struct S_FIELDS {
        QString firstTurn, lastTurn, party1, party2, text;
    };

    // A new treaty (edit false) starts at the key's turn, ends five turns
    // later and is offered by the key's race; an edited one keeps its values.
    CTreatyForm(const S_GAMEKEY& key, std::vector<std::u16string> races, const S_TREATY& treaty, bool edit);

    const std::vector<std::u16string>& Races() const { return m_races; }
    bool IsEdit() const { return m_edit; }
    // The values the dialog opens with.
    S_FIELDS Fields() const;
    // OK: both turns must be whole numbers from 0 to 32767, else false with
    // the message to show (the dialog stays open). On success the treaty takes
    // the fields, its created time becomes now and a new treaty is new (1);
    // an edited treaty keeps its state.
    bool Accept(const S_FIELDS& fields, int64_t now, QString& error);
    const S_TREATY& Treaty() const { return m_treaty; }

private:
    std::vector<std::u16string> m_races;
    S_TREATY m_treaty;
    bool m_edit;
};

class CTreatyEditor : public QDialog {
public:
    CTreatyEditor(CTreatyForm& form, QWidget* parent = nullptr);

    // The controls, for tests that fill the dialog.
    QComboBox* FirstRace() const { return m_party1; }
    QComboBox* SecondRace() const { return m_party2; }
    QLineEdit* FirstTurn() const { return m_firstTurn; }
    QLineEdit* LastTurn() const { return m_lastTurn; }
    QPlainTextEdit* Text() const { return m_text; }
    // The message of the last refused OK (also shown to the user).
    const QString& LastError() const { return m_error; }

    void accept() override;

private:
    CTreatyForm& m_form;
    QComboBox* m_party1;
    QComboBox* m_party2;
    QLineEdit* m_firstTurn;
    QLineEdit* m_lastTurn;
    QPlainTextEdit* m_text;
    QString m_error;
};

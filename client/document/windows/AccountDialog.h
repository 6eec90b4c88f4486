#pragma once
// The account of a web access point as the player edits it: name, password,
// e-mail addresses, an optional text behind a check box and one of three code
// pages. CAccountCore holds the record and its rules (what a field becomes
// when the player leaves it, whether OK may be pressed, which labels warn);
// CAccount is the modal dialog over it. The caller copies the record in and
// takes it back after OK. UI thread only.
#include <QDialog>
#include <QString>
#include <QStringList>

#include "client/foundation/AccountsStorage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class CLabel;

struct S_ACCOUNTCHECK {
    bool ok = false;            // OK may be pressed
    bool nameBad = false;       // label 1471 warns
    bool passwordBad = false;   // label 1472 warns
    bool addressesBad = false;  // label 1473 warns
};

class CAccountCore {
public:
    CAccountCore() = default;
    explicit CAccountCore(const CAccountItem& item) : item(item) {}

    CAccountItem item;

    // A name, a password of 4 to 20 characters and some address.
    S_ACCOUNTCHECK Validate() const;
    // What a field becomes when the player leaves it.
    void NameLeft();
    void PasswordLeft();
    // Each blank-separated part normalised; a part without a valid address
    // becomes empty, its blank staying.
    void AddressesLeft();
    // The code page of a name of the list; an unknown name gives 0 (and is remembered so).
    void SetCodePageByName(const QString& name);

    // "ANSI (Windows)", "KOI8 (UNIX/E-Mail)", "ALT  (DOS)" in number order.
    static QStringList CodePageNames();
};

class CAccount : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 314;

    explicit CAccount(const CAccountItem& item, QWidget* parent = nullptr);
    // The record as the dialog holds it (after OK: as the player confirmed it).
    const CAccountItem& Item() const { return m_core.item; }
    QPushButton* OkButton() const { return m_ok; }
    // What the labels and OK show now.
    const S_ACCOUNTCHECK& LastCheck() const { return m_check; }

    void accept() override;

private:
    void ToRecord();
    void FromRecord();
    void Validate();
    void OnNameLeft();
    void OnPasswordLeft();
    void OnAddressesLeft();
    void OnCheckOptional();
    void OnCodePageChanged();

    CAccountCore m_core;
    S_ACCOUNTCHECK m_check;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_addresses = nullptr;
    QLineEdit* m_optional = nullptr;
    QCheckBox* m_optionalCheck = nullptr;
    QComboBox* m_codePage = nullptr;
    CLabel* m_labels[3] = {nullptr, nullptr, nullptr};
    QPushButton* m_ok = nullptr;
};

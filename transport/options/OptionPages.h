#pragma once
// The channel option pages under the panel's "Transfer mode:" list. Each
// page edits one block of the caller's record in place through its core
// class (OptionsCore.h) and calls Modified() after every accepted change.
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>

#include "transport/core/ThreadWrapper.h"
#include "transport/options/OptionsCore.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;
class QPushButton;

// A validation message shown as a tool-tip balloon at the centre of a control.
void ShowTrnBalloon(QWidget* at, const QString& title, const QString& text);
// Closes an open balloon (after an accepted commit, or when the panel goes).
void CancelTrnBalloons();
// The last balloon shown (title and text) and its control; for callers that log or test.
struct S_TRN_BALLOON {
    QString Title, Text;
    const QWidget* At = nullptr;
};
S_TRN_BALLOON LastTrnBalloon();

// Pages that edit one block of the record keep a pointer to it, given before
// the page builds its controls.
class IConfigSelector {
public:
    virtual ~IConfigSelector() = default;
    virtual void SelectConfig(S_TRANSPORT_CONNECTION_MODE* mode) = 0;
};

class COptPageBase : public QWidget {
public:
    explicit COptPageBase(QWidget* parent = nullptr) : QWidget(parent) {}
    // Builds the controls from the record (the page's OnInitDialog).
    virtual void Init() = 0;
    // Called after each accepted change (the page's change notice).
    std::function<void()> Modified;

    // The control of an id, for the panel's callers and tests.
    QWidget* Control(int id) const;

protected:
    void Notify() {
        if (Modified) Modified();
    }
    void Bind(int id, QWidget* w);
    QLineEdit* Edit(int id) const;
    // Shows a broken rule; moves the focus there when asked and the control
    // does not hold it already.
    void ShowFailure(const S_OPTION_FAILURE& f, bool moveFocus);
    bool m_bInit = true;

private:
    std::map<int, QWidget*> m_controls;
};

class COptPageDefault : public COptPageBase {
public:
    using COptPageBase::COptPageBase;
    void Init() override;
};

class COptPageFile : public COptPageBase, public IConfigSelector {
public:
    using COptPageBase::COptPageBase;
    void SelectConfig(S_TRANSPORT_CONNECTION_MODE* mode) override { m_rec = &mode->Offline; }
    void Init() override;
    // How a folder is chosen (the folder dialog; tests replace it). Empty: cancelled.
    static std::function<QString(QWidget* parent, const QString& start)> BrowseForFolder;

private:
    void CommitControl(int id);
    void Browse(int id);
    S_TRANSPORT_OFFLINE* m_rec = nullptr;
    std::unique_ptr<CFolderPageCore> m_core;
};

class COptPageDirect : public COptPageBase, public IConfigSelector {
public:
    using COptPageBase::COptPageBase;
    void SelectConfig(S_TRANSPORT_CONNECTION_MODE* mode) override { m_rec = &mode->Direct; }
    void Init() override;

private:
    S_DIRECT_FORM ReadBack() const;
    void CommitControl(int id, bool cancelBalloon);
    void ApplyProxyMode(int mode);
    S_TRANSPORT_DIRECT* m_rec = nullptr;
    std::unique_ptr<CDirectPageCore> m_core;
    QButtonGroup* m_proxy = nullptr;
};

class COptPageSMTPPOP3 : public COptPageBase, public IConfigSelector {
public:
    using COptPageBase::COptPageBase;
    // The mail is looked for by itself every Timeout minutes of the record,
    // the field the direct page names "Timeout:"; this page edits it too.
    void SelectConfig(S_TRANSPORT_CONNECTION_MODE* mode) override {
        m_rec = &mode->SMTPPOP3;
        m_timeout = &mode->Direct.Timeout;
    }
    void Init() override;
    enum : int { CheckEvery = 3036 };

private:
    S_MAIL_FORM ReadBack() const;
    void CommitControl(int id);
    void CommitCheckEvery();
    S_TRANSPORT_STMPPOP3* m_rec = nullptr;
    int32_t* m_timeout = nullptr;
    std::unique_ptr<CMailPageCore> m_core;
};

class COptPageMAPI : public COptPageBase, public IConfigSelector {
public:
    using COptPageBase::COptPageBase;
    void SelectConfig(S_TRANSPORT_CONNECTION_MODE* mode) override { m_rec = &mode->MAPI; }
    void Init() override;

private:
    S_TRANSPORT_MAPI* m_rec = nullptr;
};

class COptPageWEBLocal : public COptPageBase, public IConfigSelector {
public:
    using COptPageBase::COptPageBase;
    void SelectConfig(S_TRANSPORT_CONNECTION_MODE* mode) override { m_rec = &mode->WEB; }
    void Init() override;

private:
    S_TRANSPORT_WEB* m_rec = nullptr;
    QButtonGroup* m_proxy = nullptr;
};

// The access-point list of the default web settings, with its worker that
// asks every access point not yet known to be valid for its version.
class COptPageWEB : public COptPageBase, public IConfigSelector {
public:
    explicit COptPageWEB(QWidget* parent = nullptr);
    ~COptPageWEB() override;
    void SelectConfig(S_TRANSPORT_CONNECTION_MODE* mode) override;
    void Init() override;

    // How the worker fetches an answer (libcurl through the web session; tests may replace it).
    static VersionFetcher MakeFetcher(const S_PROXY_SETTINGS& proxy);
    // Replaces how every page's worker fetches (empty: the web session again).
    static void SetFetcher(VersionFetcher fetch);

    // The context menu's commands; rows are the list's rows.
    void NewServer();
    void CloneRows(const QList<int>& rows);
    void RemoveRows(const QList<int>& rows);
    void RemoveAll();
    void SetDefaultRow(int row);
    // End of in-place editing of a cell (column 0 renames, column 1 sets the URL).
    bool EditCell(int row, int column, const QString& text);
    QTableWidget* List() const { return m_list; }
    // Called on the user-interface thread when a probe run has stored its results.
    void OnProbed();

private:
    class CProber;
    void FillRows();
    void TriggerProbe();
    QString NameOfRow(int row) const;
    void ContextMenu(const QPoint& at);

    S_TRANSPORT_WEB* m_rec = nullptr;
    std::recursive_mutex m_lock;  // the web settings and the rows that mirror them
    QButtonGroup* m_proxy = nullptr;
    QTableWidget* m_list = nullptr;
    std::unique_ptr<CProber> m_prober;
    bool m_filling = false;
};

/*
 * Turns the archived bytes of a connection-mode record into a live options panel and back again.
 * The factory reads the bytes first, and only a complete record gets a holder, which keeps its own
 * copy and opens a CTRNOptions on it. Each configModified signal archives the whole record anew
 * and hands the bytes to the callback. A failed read or a panel that does not open gives null.
 */
#include "client/program/OptionsTransportPanel.h"

#include <QPointer>

#include "platform/Archive.h"
#include "transport/core/TransportRecords.h"
#include "transport/options/OptionsPanel.h"

namespace {

QByteArray RecordBytes(const S_TRANSPORT_CONNECTION_MODE& mode) {
    CMemStream stream;
    {
        CArchive out(stream, CArchive::store);
        S_TRANSPORT_CONNECTION_MODE copy = mode;
        copy.Serialize(out);
        out.Flush();
    }
    const std::vector<uint8_t>& bytes = stream.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

bool ReadRecordBytes(const QByteArray& bytes, S_TRANSPORT_CONNECTION_MODE& mode) {
    if (bytes.isEmpty()) return false;
    try {
        CMemStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        S_TRANSPORT_CONNECTION_MODE read;
        {
            CArchive in(stream, CArchive::load);
            read.Serialize(in);
        }
        // Bytes left over after the record count as a failure too; mode is assigned only past this
        // test, so a refused input leaves the caller's record as it was.
        if (stream.Position() != stream.Bytes().size()) return false;
        mode = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Owns the record the panel edits; the panel's window goes first, so it
// never points at a record that is gone.
class CHostedTransportPanel final : public IOptionsTransportPanel {
public:
    CHostedTransportPanel(S_TRANSPORT_CONNECTION_MODE mode, IOptionsTransportPanelFactory::ChangedFn changed)
        : m_mode(std::move(mode)), m_changed(std::move(changed)) {}
    // The QPointer is null when the Qt parent has already deleted the panel, and the delete then
    // does nothing.
    ~CHostedTransportPanel() override { delete m_panel.data(); }

    bool Create(QWidget* parent, bool forGame) {
        auto* panel = new CTRNOptions(parent);
        m_panel = panel;
        // Connected before Create: the panel announces a stored value it mends while opening.
        QObject::connect(panel, &CTRNOptions::configModified, panel, [this] {
            if (m_changed) m_changed(RecordBytes(m_mode));
        });
        // The panel gets the address of m_mode, so this object must not move while the panel
        // lives.
        return panel->Create(parent, forGame ? 1 : 0, &m_mode);
    }
    QWidget* Widget() override { return m_panel.data(); }

private:
    S_TRANSPORT_CONNECTION_MODE m_mode;
    IOptionsTransportPanelFactory::ChangedFn m_changed;
    QPointer<CTRNOptions> m_panel;
};

}  // namespace

std::unique_ptr<IOptionsTransportPanel> CTransportPanelFactory::Create(QWidget* parent, bool forGame,
                                                                       const QByteArray& settings, ChangedFn changed) {
    S_TRANSPORT_CONNECTION_MODE mode;
    if (!ReadRecordBytes(settings, mode)) return nullptr;
    auto panel = std::make_unique<CHostedTransportPanel>(std::move(mode), std::move(changed));
    if (!panel->Create(parent, forGame)) return nullptr;
    return panel;
}

/*
 * Keeps the default connection settings and the chat superusers, and moves them between their
 * archive bytes, the profile, the accounts file and the running transport. Incoming data is
 * decoded into a local record first and swapped in under the lock, so bytes that fail in a setter
 * leave the stored record as it was. Storing defaults does not reach the transport; that takes
 * UpdateConfig or PassToTransport. Loading the accounts tail also decides, through two flags,
 * which bytes the next save repeats as read.
 */
#include "client/program/OptionsTransport.h"

#include "client/foundation/Log.h"
#include "client/program/RecordBytes.h"
#include "platform/Archive.h"
#include "platform/CriticalSection.h"
#include "transport/core/Transport.h"
#include "transport/core/TransportRecords.h"

namespace {

using ProgramRecords::ReadRecordBytes;
using ProgramRecords::RecordBytes;

// Reads blocks of up to 4096 bytes until ReadSome returns 0, so the length need not be known
// beforehand.
QByteArray ReadRest(CArchive& ar) {
    QByteArray rest;
    char buffer[4096];
    for (size_t n; (n = ar.ReadSome(buffer, sizeof buffer)) > 0;) rest.append(buffer, qsizetype(n));
    return rest;
}

}  // namespace

// No method holds both locks at once, so they need no fixed order.
struct CProgramTransportSettings::S_DATA {
    CCriticalSection defaultsLock;
    S_TRANSPORT_CONNECTION_MODE defaults;
    CCriticalSection superusersLock;
    S_CHAT_SUPERUSERS superusers;
    // The chat window's chosen identities, the record after the superusers.
    CHAT_IDENTITIES identities;
    // The identities could not be read: their bytes are written back instead.
    bool keepIdentitiesAsRead = false;
    // The accounts file's bytes after the records read here, written back as read.
    QByteArray followingRecords;
    // The superusers could not be read: the whole tail is kept instead.
    bool keepTailAsRead = false;
};

CProgramTransportSettings::CProgramTransportSettings() : m_data(std::make_unique<S_DATA>()) {}

// Defined here because unique_ptr needs the complete S_DATA to delete it, and the header only
// declares it.
CProgramTransportSettings::~CProgramTransportSettings() = default;

QByteArray CProgramTransportSettings::GetDefaults() {
    CSingleLock lock(m_data->defaultsLock);
    return RecordBytes(m_data->defaults);
}

void CProgramTransportSettings::SetDefaults(const QByteArray& defaults) {
    S_TRANSPORT_CONNECTION_MODE mode;
    if (!ReadRecordBytes(defaults, mode)) {
        WriteLog(QStringLiteral("! The default connection settings could not be read; they were not changed."));
        return;
    }
    // Held from reading the old races to the assignment, so no other change of the defaults falls
    // between them.
    CSingleLock lock(m_data->defaultsLock);
    mode.Races = m_data->defaults.Races;  // the archive form carries no races
    m_data->defaults = std::move(mode);
}

QByteArray CProgramTransportSettings::GetChatSuperusers() {
    CSingleLock lock(m_data->superusersLock);
    return RecordBytes(m_data->superusers);
}

void CProgramTransportSettings::SetChatSuperusers(const QByteArray& superusers) {
    S_CHAT_SUPERUSERS users;
    if (!ReadRecordBytes(superusers, users)) {
        WriteLog(QStringLiteral("! The chat superusers could not be read; they were not changed."));
        return;
    }
    CSingleLock lock(m_data->superusersLock);
    m_data->superusers = std::move(users);
}

// Leaves the stored defaults alone; only the transport receives these settings.
void CProgramTransportSettings::UpdateConfig(const QByteArray& defaults) {
    S_TRANSPORT_CONNECTION_MODE mode;
    if (!ReadRecordBytes(defaults, mode)) {
        WriteLog(QStringLiteral("! The default connection settings could not be read; the transport keeps its own."));
        return;
    }
    {
        CSingleLock lock(m_data->defaultsLock);
        mode.Races = m_data->defaults.Races;
    }
    // Outside the lock: the transport logs while it takes them.
    CTransport::GetInstance()->UpdateConfig(mode);
}

// Copies the defaults under the lock and calls the transport after releasing it, for the same
// reason as UpdateConfig.
void CProgramTransportSettings::PassToTransport() {
    S_TRANSPORT_CONNECTION_MODE mode;
    {
        CSingleLock lock(m_data->defaultsLock);
        mode = m_data->defaults;
    }
    CTransport::GetInstance()->UpdateConfig(mode);
}

bool CProgramTransportSettings::AsksAfterSave() {
    CSingleLock lock(m_data->defaultsLock);
    return m_data->defaults.Offline.ShowQuestionDialog != 0;
}

// The inner block frees the lock before PassToTransport takes it for its own copy. The profile is
// not written here; that is left to SaveDefaults.
void CProgramTransportSettings::StopAskingAfterSave() {
    {
        CSingleLock lock(m_data->defaultsLock);
        m_data->defaults.Offline.ShowQuestionDialog = 0;
    }
    PassToTransport();
}

// Replaces the whole record, and unlike SetDefaults does not carry the old race list over.
void CProgramTransportSettings::LoadDefaults(CProfile& profile) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.Serialize(profile, kProfileSection, false);
    CSingleLock lock(m_data->defaultsLock);
    m_data->defaults = std::move(mode);
}

// Works on a copy, so the lock is not held while the profile is written.
void CProgramTransportSettings::SaveDefaults(CProfile& profile) {
    S_TRANSPORT_CONNECTION_MODE mode;
    {
        CSingleLock lock(m_data->defaultsLock);
        mode = m_data->defaults;
    }
    mode.Serialize(profile, kProfileSection, true);
}

void CProgramTransportSettings::SerializeAccountsTail(CArchive& ar) {
    if (ar.IsStoring()) {
        // followingRecords holds the entire tail in this state, so writing the superusers as well
        // would put a second record in front of it.
        if (m_data->keepTailAsRead) {
            ar.Write(m_data->followingRecords.constData(), size_t(m_data->followingRecords.size()));
            return;
        }
        {
            CSingleLock lock(m_data->superusersLock);
            m_data->superusers.Serialize(ar);
        }
        // When the identities were unreadable, their bytes already stand at the front of
        // followingRecords.
        if (!m_data->keepIdentitiesAsRead) SerializeChatIdentities(m_data->identities, ar);
        ar.Write(m_data->followingRecords.constData(), size_t(m_data->followingRecords.size()));
        return;
    }
    // The tail is read whole first: a file written before the superusers were
    // kept holds only the 1 to 4 zero bytes that pad its body, which are not
    // a damaged record.
    QByteArray tail = ReadRest(ar);
    m_data->keepTailAsRead = false;
    m_data->followingRecords.clear();
    S_CHAT_SUPERUSERS users;
    size_t used = 0;
    // An empty tail counts as all zeros too (0 == 0). Three zero bytes give used = 3, so nothing
    // is left for the identities and both records end up empty.
    if (tail.count('\0') != tail.size()) {
        try {
            CMemStream stream(std::vector<uint8_t>(tail.begin(), tail.end()));
            {
                CArchive in(stream, CArchive::load);
                users.Serialize(in);
            }
            // The position is taken after the inner block has ended the archive; it tells how many
            // bytes the superusers took, and so where the identities start.
            used = stream.Position();
        } catch (const std::exception&) {
            WriteLog(
                QStringLiteral("! The chat superusers of the accounts file could not be read; they are kept "
                               "as they are."));
            m_data->keepTailAsRead = true;
            // The padding is added again when the file is written.
            for (int pad = 0; pad < 4 && tail.endsWith('\0'); ++pad) tail.chop(1);
            m_data->followingRecords = tail;
            CSingleLock lock(m_data->superusersLock);
            m_data->superusers = S_CHAT_SUPERUSERS{};
            return;
        }
    } else {
        used = size_t(tail.size());
    }
    QByteArray rest = tail.mid(qsizetype(used));
    for (int pad = 0; pad < 4 && rest.endsWith('\0'); ++pad) rest.chop(1);
    // The chat window's identities follow; a file written before they were kept ends here.
    m_data->identities.clear();
    m_data->keepIdentitiesAsRead = false;
    if (!rest.isEmpty()) {
        try {
            CMemStream stream(std::vector<uint8_t>(rest.begin(), rest.end()));
            CHAT_IDENTITIES identities;
            {
                CArchive in(stream, CArchive::load);
                SerializeChatIdentities(identities, in);
            }
            m_data->identities = std::move(identities);
            // Cuts off what the identities used: if rest has 20 bytes and they took 12, the last 8
            // are kept for the next save.
            rest = rest.mid(qsizetype(stream.Position()));
        } catch (const std::exception&) {
            WriteLog(
                QStringLiteral("! The chat identities of the accounts file could not be read; they are kept "
                               "as they are."));
            m_data->identities.clear();
            // rest was not cut in this case, so followingRecords receives the identities' bytes
            // together with all that follows them.
            m_data->keepIdentitiesAsRead = true;
        }
    }
    m_data->followingRecords = rest;
    CSingleLock lock(m_data->superusersLock);
    m_data->superusers = std::move(users);
}

// The locks are taken one after the other, so a change may fall between the two copies.
void CProgramTransportSettings::ChatSettings(S_TRANSPORT_CHAT& chat, S_CHAT_SUPERUSERS& superusers) {
    {
        CSingleLock lock(m_data->defaultsLock);
        chat = m_data->defaults.Chat;
    }
    CSingleLock lock(m_data->superusersLock);
    superusers = m_data->superusers;
}

// Hands out the kept object itself, not a copy, and takes no lock. The reference is good as long
// as this object lives, but loading the accounts tail can replace its contents.
CHAT_IDENTITIES& CProgramTransportSettings::ChatIdentities() { return m_data->identities; }

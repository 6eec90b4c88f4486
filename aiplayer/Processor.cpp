/*
 * Each call makes a store through Connect, opens the game's folder in it and then composes orders
 * or looks for a section. All of that runs inside Guarded, which turns whatever is thrown into
 * text. The orders, the random generator and the race's memory belong to the processor and outlive
 * the store, so a second call goes on from where the first left the generator.
 */
#include "aiplayer/Processor.h"

#include <new>

#include "aiplayer/FileTurnStore.h"
#include "aiplayer/OrderComposer.h"

namespace TELD {

void Raise(HRESULT code, const QString& text) { throw CComError(code, text); }

std::shared_ptr<IRace> IRaceCollection::Find(const QString& name) const {
    // Empty entries are skipped, the comparison is exact including case, and the first match wins.
    for (const auto& r : m_items)
        if (r && r->Name() == name) return r;
    return nullptr;
}

CProcessor::CProcessor() : m_factory([] { return std::make_shared<CFileTurnStore>(); }) {}

CProcessor::CProcessor(TurnStoreFactory factory, uint32_t seed) : m_factory(std::move(factory)), m_random(seed) {}

void CProcessor::SetCurrentDir(const QString& folder) {
    if (folder.isNull()) {
        m_currentDir = QString();
        return;
    }
    // Compares the buffers and not the characters: the same shared string is left alone, while
    // equal text in another buffer is assigned.
    if (folder.constData() == m_currentDir.constData() && folder.size() == m_currentDir.size()) return;
    m_currentDir = folder;
}

QString CProcessor::ErrorText(HRESULT code, const QString& detail) {
    // Failure codes are negative as HRESULT; unsigned, they match the labels below and print in
    // hex without a sign.
    const auto u = static_cast<uint32_t>(code);
    QString meaning;
    switch (u) {
        case 0x80004002u:
            meaning = QStringLiteral("No such interface supported");
            break;
        case 0x80004003u:
            meaning = QStringLiteral("Invalid pointer");
            break;
        case 0x80004005u:
            meaning = QStringLiteral("Unspecified error");
            break;
        case 0x8007000Eu:
            meaning = QStringLiteral("Not enough storage is available to complete this operation.");
            break;
        case 0x80070057u:
            meaning = QStringLiteral("The parameter is incorrect.");
            break;
        case 0x80070005u:
            meaning = QStringLiteral("Access is denied.");
            break;
        case 0x80070002u:
            meaning = QStringLiteral("The system cannot find the file specified.");
            break;
        case 0x8007000Du:
            meaning = QStringLiteral("The data is invalid.");
            break;
        case 0x80040154u:
            meaning = QStringLiteral("Class not registered");
            break;
        default:
            // Numbers count from the base 0x80040200, so 0x80040201 reads as #1; the base itself
            // falls to the unknown branch.
            if (u >= 0x80040201u && u <= 0x8004FFFFu)
                meaning = QStringLiteral("IDispatch error #%1").arg(u - 0x80040200u);
            else
                meaning = QStringLiteral("Unknown error 0x") + QString::number(u, 16).toUpper();
    }
    if (!detail.isEmpty()) meaning += QStringLiteral(" (") + detail + u')';
    // E_POINTER gives "Code = 80004003 Code meaning = Invalid pointer". The meaning is put in
    // last, so a percent sign in the detail is not taken for a place marker.
    return QStringLiteral("Code = %1 Code meaning = %2").arg(u, 8, 16, QChar(u'0')).arg(meaning);
}

std::shared_ptr<ITurnStore> CProcessor::Connect() {
    // An empty factory is treated like one that returns null, and both raise E_POINTER instead of
    // std::bad_function_call.
    std::shared_ptr<ITurnStore> store = m_factory ? m_factory() : nullptr;
    if (!store) Raise(E_POINTER, QStringLiteral("no turn store"));
    return store;
}

// The order of the handlers matters: std::bad_alloc derives from std::exception, so it must be
// caught first to be reported as E_OUTOFMEMORY and not as E_FAIL.
template <class F>
QString CProcessor::Guarded(F&& body) {
    try {
        body();
        return QStringLiteral("");
    } catch (const CComError& e) {
        return ErrorText(e.Code(), e.Text());
    } catch (const std::bad_alloc&) {
        return ErrorText(E_OUTOFMEMORY);
    } catch (const std::exception& e) {
        return ErrorText(E_FAIL, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return ErrorText(E_FAIL);
    }
}

// Kinds 1 and 2 are reports to compose orders for, and kind 3 is only imported. For kind 3, and
// for a kind not listed, the orders of the previous call stay readable through Order.
QString CProcessor::Read(const QString& reportPath) {
    return Guarded([&] {
        auto store = Connect();
        const S_FILEIDENTITY id = store->IdentifyFile(reportPath);
        if (id.kind == 1 || id.kind == 2) {
            // Cleared before composing, so a failure from here on leaves no orders instead of
            // those of another report. A failure to identify the file comes earlier and keeps the
            // old ones.
            m_orders = QString();
            store->OpenGameFolder(CurrentDir(), id.game);
            auto section = store->LoadReport(reportPath);
            ComposeOrders(m_random, m_state, store, section, id.race, id.turn);
            const QString text = Need(Need(section).Orders()).Text();
            if (!text.isEmpty()) m_orders = text;
        } else if (id.kind == 3) {
            store->OpenGameFolder(CurrentDir(), id.game);
            store->ImportFile(reportPath);
        }
    });
}

QString CProcessor::RecalcOrder(const QString& game, const QString& race, int turn) {
    // Set inside the guarded body and returned in place of its result, because a section that is
    // not there is reported without an exception.
    QString missing;
    QString result = Guarded([&] {
        auto store = Connect();
        store->OpenGameFolder(CurrentDir(), game);
        auto section = store->GetRaceSection(race, turn);
        if (!section) {
            // Both names are filled in by one arg call, so a race called "%2" is not replaced by
            // the game's name.
            missing = QStringLiteral("Data section to race \"%1\" in \"%2\" game is not exist.").arg(race, game);
            return;
        }
        // The section comes from the store and may hold orders composed before; they are removed
        // so the new ones do not follow them.
        section->ClearOrders();
        m_orders = QString();
        ComposeOrders(m_random, m_state, store, section, race, turn);
        const QString text = Need(section->Orders()).Text();
        if (!text.isEmpty()) m_orders = text;
    });
    return missing.isEmpty() ? result : missing;
}

bool CProcessor::IsExist(const QString& game, const QString& race, int turn) {
    bool exists = false;
    // Stored on every call, so a success replaces the text of an earlier failure.
    m_lastError = Guarded([&] {
        auto store = Connect();
        store->OpenGameFolder(CurrentDir(), game);
        exists = store->GetRaceSection(race, turn) != nullptr;
    });
    return exists;
}

}  // namespace TELD

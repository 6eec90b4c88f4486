/*
 * Builds table rows from the records of one turn database. A call first gets its view from
 * S_VIEWUSE, then finds a record by iterator or by link, lets one of the Fill functions write the
 * cells, and finally stores the link and any extra outputs. m_Batch is the state the calls share:
 * CBatch sets and clears it, S_VIEWUSE reads it, so a batch has to exist before the loop it is
 * meant to speed up. A missing record is handled in two ways: battles, groups in battle, damages,
 * incomings and bombings give false, while fleets, groups, races, planets and teams give a row
 * filled from a default record.
 */
#include "client/turndata/readers/TurnRows.h"

#include <optional>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/readers/ReaderSupport.h"
#include "client/turndata/readers/RowFillers.h"

using namespace READERS;

// The batch's view when a batch is alive, else a view of the call's own.
struct CTurnRows::S_VIEWUSE {
    // own must stay declared before view. Members are initialised in declaration order, so own is
    // already an empty optional when the initialiser of view emplaces into it; the other way
    // round, the view would be built in an optional not yet constructed.
    std::optional<CGameDBView> own;
    CGameDBView& view;
    // With a batch, own stays empty and nothing is mapped here. Without one, the view dies with
    // this object at the end of the call, so record pointers taken from it must not leave the
    // method.
    explicit S_VIEWUSE(CTurnRows& rows)
        : view(rows.m_Batch ? *rows.m_Batch : own.emplace(rows.m_DB, CGameDBView::ReadOnly)) {}
};

// The view is built locally first and moved into m_View only once it is usable and no other batch
// is registered, so a non-null m_View means that this batch is the one in use.
CTurnRows::CBatch::CBatch(CTurnRows& rows) : m_Rows(rows) {
    auto view = std::make_unique<CGameDBView>(rows.m_DB, CGameDBView::ReadOnly);
    // Leaving here keeps m_View and m_Texts null. A second batch on the same rows therefore
    // changes nothing, and its destructor leaves the first one registered.
    if (!*view || rows.m_Batch) return;
    m_View = std::move(view);
    rows.m_Batch = m_View.get();
    m_Texts = std::make_unique<CTextCache>(*m_View);
}

// Uses m_Rows, so the CTurnRows must outlive its batch.
CTurnRows::CBatch::~CBatch() {
    // The text cache was built on the view and goes first. m_View itself is freed after this body,
    // when m_Batch no longer points at it.
    m_Texts.reset();
    if (m_View && m_Rows.m_Batch == m_View.get()) m_Rows.m_Batch = nullptr;
}

namespace {

// Assigns just the S_STORAGELINK base of the row, so cells, position and appendix stay as they
// are.
void SetLink(CTableItem& row, const S_STORAGELINK& link) { static_cast<S_STORAGELINK&>(row) = link; }

// Indexed by route kind, 0 to 3, in the same order as the routes array of a planet;
// GetNextRouteRow uses one index for both.
const char16_t* const kRouteNames[4] = {u"CAP", u"MAT", u"COL", u"EMP"};

}  // namespace

// False can mean no mapping, the end of the list, or a link without a battle record. In the last
// case Step has already run, so the iterator no longer stands on that link.
bool CTurnRows::GetNextBattleRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_BATTLERECORD* b = view.RecordAt<RK_BATTLE>(link);
    if (!b) return false;
    FillBattleRow(view, *b, row, header);
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetNextGroupInBattleRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header,
                                        bool totals) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_GROUPTECHSTATE* g = view.RecordAt<RK_BATTLEGROUP>(link);
    if (!g) return false;
    // The filler and the link below both work from this copy, not from the pointer into the view.
    const S_GROUPTECHSTATE group = *g;
    FillGroupInBattleRow(view, group, row, header, totals);
    // The group's own link from Step is dropped, so the row leads to the ship type and not back to
    // the group.
    SetLink(row, S_STORAGELINK(group.shipType));
    return true;
}

bool CTurnRows::GetNextShipTypeRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    // Step runs before the status is known, so a skipped type is already behind the iterator. With
    // a deleted type followed by a live one, a single call passes the first, fills the second and
    // leaves the iterator after it; false comes only when Step finds nothing more.
    for (S_STORAGELINK link; Step(view, it, link);) {
        const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(link);
        if (t && t->status != DS_DELETED) {
            FillShipTypeRow(view, S_SHIPTYPERECORD(*t), row, header);
            SetLink(row, link);
            return true;
        }
    }
    return false;
}

bool CTurnRows::GetNextScienceRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    // Same skipping as for ship types: a missing or deleted science costs one more turn of the
    // loop, not a false to the caller.
    for (S_STORAGELINK link; Step(view, it, link);) {
        const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(link);
        if (s && s->status != DS_DELETED) {
            FillScienceRow(view, S_SCIENCERECORD(*s), row, header);
            SetLink(row, link);
            return true;
        }
    }
    return false;
}

// Unlike GetNextShipTypeRow, this does not look at the status, so a deleted type still gets its
// row. A link without a record gives a row of default values and true; false means only that there
// is no mapping.
bool CTurnRows::GetShipTypeRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    SetLink(row, link);
    const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(link);
    FillShipTypeRow(view, t ? *t : S_SHIPTYPERECORD(), row, header);
    return true;
}

// Follows GetShipTypeRow: deleted sciences are shown, and a missing record becomes a default one.
bool CTurnRows::GetScienceRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    SetLink(row, link);
    const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(link);
    FillScienceRow(view, s ? *s : S_SCIENCERECORD(), row, header);
    return true;
}

// A fleet without a record still yields a row and true, so a caller's loop does not stop early on
// it. When the result is false, state, origin and destination have not been written.
bool CTurnRows::GetNextFleetRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header, int32_t& state,
                                int32_t turn, S_STORAGELINK* origin, S_STORAGELINK* destination) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_FLEETRECORD* f = view.Newest<RK_FLEET>(link);
    const S_FLEETRECORD fleet = f ? *f : S_FLEETRECORD();
    FillFleetRow(view, fleet, row, header, turn, origin, destination);
    state = fleet.state;
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetFleetRow(CTableItem& row, const CTableHeader& header, int32_t turn, const S_STORAGELINK& link) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    const S_FLEETRECORD* f = view.Newest<RK_FLEET>(link);
    // No origin or destination is passed on, so this lookup cannot report them as GetNextFleetRow
    // can.
    FillFleetRow(view, f ? *f : S_FLEETRECORD(), row, header, turn);
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetNextGroupRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header, int32_t& state,
                                int32_t turn, bool totals, S_STORAGELINK* origin, S_STORAGELINK* destination) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
    const S_GROUPTECHSTATE group = g ? *g : S_GROUPTECHSTATE();
    FillGroupRow(view, group, row, header, turn, totals, origin, destination);
    state = group.state;
    // The position is set here, from the same copy the cells came from; for a missing record it is
    // the default record's position.
    row.x = group.x;
    row.y = group.y;
    SetLink(row, link);
    return true;
}

// The leading :: selects the free function. Without it the name would find this static member,
// which would call itself without end.
size_t CTurnRows::GroupRowCells(const CTableHeader& header) { return ::GroupRowCells(header); }

// The iterator passed in stays unchanged, so the caller can either hand it to GetNextGroupRow to
// fill this group or assign past to it to skip the group.
bool CTurnRows::GroupOwnerAt(const S_STORAGEITERATOR& it, S_STORAGELINK& owner, S_STORAGEITERATOR& past) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    // Copied before the checks, so past holds a defined position, equal to the iterator, even when
    // the view cannot be mapped.
    past = it;
    S_STORAGELINK link;
    if (!view || !Step(view, past, link)) return false;
    const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
    // A missing group reports the owner of a default record, which is the same record
    // GetNextGroupRow would fill its row from.
    owner = S_STORAGELINK(g ? g->owner : S_GROUPTECHSTATE().owner);
    return true;
}

std::u16string CTurnRows::GroupRaceName(const S_STORAGELINK& owner) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    // The name is empty when there is no mapping; the return value does not tell that apart from a
    // race whose name is empty.
    return view ? CTextCache::RaceName(view, owner) : std::u16string();
}

// Always passes false for totals and, unlike GetNextGroupRow, does not set the row's position from
// the group.
bool CTurnRows::GetGroupRow(CTableItem& row, const S_STORAGELINK& link, const CTableHeader& header, int32_t& state,
                            int32_t turn) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
    const S_GROUPTECHSTATE group = g ? *g : S_GROUPTECHSTATE();
    SetLink(row, link);
    FillGroupRow(view, group, row, header, turn, false);
    state = group.state;
    return true;
}

// The row's link is not set here. The position is that of the origin planet, or 0, 0 when the
// origin has no record.
bool CTurnRows::GetRouteRow(const S_STORAGELINK& destination, const S_STORAGELINK& origin, CTableItem& row,
                            const CTableHeader& header, const std::u16string& routeText) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    FillRouteRow(view, destination, origin, row, header, routeText);
    row.x = 0;
    row.y = 0;
    if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(origin)) {
        row.x = p->x;
        row.y = p->y;
    }
    return true;
}

// The iterator names a planet and, in spare, one of its four routes. The method fills the row for
// that position without moving, then searches ahead, so between calls the iterator already stands
// on a set route or carries the end mark, page -1.
bool CTurnRows::GetNextRouteRow(CTableItem& row, S_STORAGEITERATOR& it, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !At(view, it, link)) return false;
    // The mask keeps the index within the four entries of routes and kRouteNames whatever spare
    // holds: 1 stays 1, 5 becomes 1.
    const int kind = it.spare & 3;
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
    if (!p) return false;
    const S_STORAGELINK destination = p->routes[kind];
    FillRouteRow(view, destination, link, row, header, kRouteNames[kind]);
    SetLink(row, link);
    row.x = p->x;
    row.y = p->y;
    row.m_appendix = kRouteNames[kind];
    // On to the next position whose route of its kind is set.
    int next = kind;
    // With routes 1 and 3 set and the iterator on 1, kind 2 is passed over and spare becomes 3 on
    // the same planet. The next call goes from 3 to 4, which wraps to kind 0 of the following
    // planet. A planet with no record or no routes is left after its four kinds.
    for (;;) {
        if (++next > 3) {
            next = 0;
            S_STORAGELINK passed;
            // Step hands back the planet being left, which is not needed here. Leaving the last
            // planet may show as false or as page -1, so both are tested.
            if (!Step(view, it, passed) || it.page == -1) {
                // Reaching the end does not affect this call: its row is already filled and true
                // is returned. The mark is for the next call.
                it.page = -1;
                it.slot = 0;
                it.spare = 0;
                break;
            }
        }
        S_STORAGELINK here;
        if (!At(view, it, here)) {
            it.page = -1;
            it.slot = 0;
            it.spare = 0;
            break;
        }
        const S_PLANETSTATE* q = view.Newest<RK_PLANET>(here);
        if (q && !S_STORAGELINK(q->routes[next]).IsNone()) {
            it.spare = uint16_t(next);
            break;
        }
    }
    return true;
}

// relation is written by the filler, so it keeps its old value when the result is false.
bool CTurnRows::GetNextRaceRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header, int32_t& relation,
                               int32_t base) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_RACESTATE* r = view.Newest<RK_RACE>(link);
    FillRaceRow(view, r ? *r : S_RACESTATE(), row, header, relation, base);
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetRaceRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header, int32_t& relation,
                           int32_t base) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    const S_RACESTATE* r = view.Newest<RK_RACE>(link);
    FillRaceRow(view, r ? *r : S_RACESTATE(), row, header, relation, base);
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetNextRaceComparisonRow(CGameDB& baseDB, S_STORAGEITERATOR& it, CTableItem& row,
                                         const CTableHeader& header, int32_t& relation, int32_t base) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    // A batch covers only this object's own database; the base file is mapped anew on each call,
    // even inside a batch.
    CGameDBView baseView(baseDB, CGameDBView::ReadOnly);
    S_STORAGELINK link;
    // The base view is tested before Step, so a base file that cannot be mapped leaves the
    // iterator where it was.
    if (!baseView || !Step(view, it, link)) return false;
    const S_RACESTATE* r = view.Newest<RK_RACE>(link);
    FillRaceComparisonRow(view, r ? *r : S_RACESTATE(), baseView, row, header, relation, base);
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetNextPlanetRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header,
                                 int32_t& displayKind, int32_t& marker) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
    const S_PLANETSTATE planet = p ? *p : S_PLANETSTATE();
    // marker is the raw dataOrigin of the planet, or of a default record when the planet has none.
    marker = planet.dataOrigin;
    FillPlanetRow(view, planet, row, header, displayKind);
    SetLink(row, link);
    return true;
}

// Gives no marker, unlike GetNextPlanetRow; a caller that needs the data origin has to get it
// elsewhere.
bool CTurnRows::GetPlanetRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header,
                             int32_t& displayKind) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    if (!view) return false;
    const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
    FillPlanetRow(view, p ? *p : S_PLANETSTATE(), row, header, displayKind);
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetNextTeamRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_TEAMRECORD* t = view.Newest<RK_TEAM>(link);
    // A team without a record gives a row of defaults, so the listing goes on past it.
    FillTeamRow(view, t ? *t : S_TEAMRECORD(), row, header);
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetNextDamageRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_DAMAGERECORD* d = view.RecordAt<RK_DAMAGE>(link);
    // Unlike the team rows, a missing damage record ends the listing, as no default row is made.
    if (!d) return false;
    FillDamageRow(view, *d, row, header);
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetNextIncomingRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header,
                                   S_STORAGELINK* origin, S_STORAGELINK* destination) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_INCOMINGRECORD* r = view.RecordAt<RK_INCOMING>(link);
    if (!r) return false;
    FillIncomingRow(view, *r, row, header, origin, destination);
    // The position is that of the incoming record itself, not of its origin or destination planet.
    row.x = r->x;
    row.y = r->y;
    SetLink(row, link);
    return true;
}

bool CTurnRows::GetIncomingRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header) {
    // Tested before S_VIEWUSE, so an empty link costs no mapping of the file.
    if (link.IsNone()) return false;
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    // A failed mapping and a missing record both end up as null here and give the same false.
    const S_INCOMINGRECORD* r = view ? view.RecordAt<RK_INCOMING>(link) : nullptr;
    if (!r) return false;
    FillIncomingRow(view, *r, row, header);
    return true;
}

bool CTurnRows::GetNextBombingRow(S_STORAGEITERATOR& it, CTableItem& row, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    S_STORAGELINK link;
    if (!view || !Step(view, it, link)) return false;
    const S_BOMBINGRECORD* b = view.RecordAt<RK_BOMBING>(link);
    if (!b) return false;
    FillBombingRow(view, *b, row, header);
    SetLink(row, link);
    return true;
}

// Differs from GetIncomingRow in storing the link in the row and in having no early test for an
// empty link.
bool CTurnRows::GetBombingRow(const S_STORAGELINK& link, CTableItem& row, const CTableHeader& header) {
    S_VIEWUSE use(*this);
    CGameDBView& view = use.view;
    const S_BOMBINGRECORD* b = view ? view.RecordAt<RK_BOMBING>(link) : nullptr;
    if (!b) return false;
    FillBombingRow(view, *b, row, header);
    SetLink(row, link);
    return true;
}

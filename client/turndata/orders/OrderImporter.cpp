/*
 * Turns an order text into changes of the turn database, line by line. ImportOrders splits the
 * text, appends a record for a line and hands the line to ApplyOrderLine, which builds a context
 * and lets Dispatch pick the command by its letter. Dispatch scans the words, chooses a form by
 * how many fields were read, checks name lengths and number ranges where the form has them, and
 * only then calls the order class that does the work. The outcome travels back the same way and is
 * filled into the record appended first. One session links the lines of an import and must outlive
 * SettleFleets, which runs after the last line.
 */
#include "client/turndata/orders/OrderImporter.h"

#include <cmath>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"
#include "client/turndata/orders/CargoOrders.h"
#include "client/turndata/orders/DesignOrders.h"
#include "client/turndata/orders/GroupOrders.h"
#include "client/turndata/orders/OptionOrders.h"
#include "client/turndata/orders/OrderContext.h"
#include "client/turndata/orders/OrderScanner.h"
#include "client/turndata/orders/PlanetOrders.h"
#include "client/turndata/orders/RelationOrders.h"

namespace {

// One call yields both members: the number is returned and isMax is filled through the second
// argument. J and S look at isMax, or at the word being a number, to tell a group from a fleet
// name.
S_GROUPWORD Group(const S_SCANFIELD& f) {
    S_GROUPWORD g;
    g.number = COrderScanner::GroupNumber(f.text, g.isMax);
    return g;
}

// Refuses a line whose name word (number `word`) is longer than a name may be.
bool NameTooLong(const std::u16string& name, uint8_t word, S_ORDEROUTCOME& out) {
    // Length is counted in UTF-16 units, so a character outside the basic plane counts twice. A
    // name of exactly 64 units passes and one of 65 is refused.
    if (name.size() <= COrderImporter::kMaxName) return false;
    out.Fail(OM_BAD_FORM, {}, word);
    return true;
}

// The status is an int because callers compute it from the field count or pass kNoWordAtFault,
// both in one conditional. The values used here fit a byte, and 255 passes through the cast
// unchanged.
void Refuse(S_ORDEROUTCOME& out, int status) { out.Fail(OM_BAD_FORM, {}, uint8_t(status)); }

// The word of the line at index (the command word is 0), as written.
std::u16string_view WordAt(const std::u16string& line, size_t index) {
    // The view returned points into line, so it holds only while that string lives unchanged. For
    // "B 12 3" and index 2 the loop passes "B" and "12" while at goes from 0 to 2, then returns
    // "3".
    size_t i = 0, at = 0;
    while (true) {
        while (i < line.size() && CTextScan::IsSpace(line[i])) ++i;
        // The line has fewer words than asked for; the caller gets an empty view.
        if (i >= line.size()) return {};
        const size_t start = i;
        while (i < line.size() && !CTextScan::IsSpace(line[i])) ++i;
        if (at++ == index) return std::u16string_view(line).substr(start, i - start);
    }
}

QString WordOf(const std::u16string& line, size_t index) {
    const std::u16string_view word = WordAt(line, index);
    // The size has to be passed, since the view is a slice of the line with no terminator after
    // the word. The copy no longer depends on the line.
    return QString::fromUtf16(word.data(), qsizetype(word.size()));
}

// Whether the whole number a word begins with (sign, digits) is beyond 32 bits.
bool BeyondInt32(std::u16string_view word) {
    // Works on the written digits. The sign is skipped, so both signs share the bound 2147483647.
    // Leading zeros are skipped too, so that "0002147483647" counts as ten digits and passes.
    size_t i = 0;
    if (i < word.size() && (word[i] == u'-' || word[i] == u'+')) ++i;
    while (i < word.size() && word[i] == u'0') ++i;
    size_t digits = 0;
    int64_t value = 0;
    // Only the first ten digits are added up, which an int64_t holds with room to spare, while
    // digits goes on counting however long the word is.
    for (; i + digits < word.size() && word[i + digits] >= u'0' && word[i + digits] <= u'9'; ++digits)
        if (digits < 10) value = value * 10 + (word[i + digits] - u'0');
    // Both tests are needed: "12345678901" leaves 1234567890 in value, which is under the bound,
    // and is caught by its eleven digits; "2147483648" has ten digits and is caught by its value.
    return digits > 10 || value > std::numeric_limits<int32_t>::max();
}

// Refuses a line with a number outside its field's range, naming the number and
// the bound: reals ("%f" fields) go up to the server's 100000 (it would cut a
// larger one silently), whole numbers ("%d" fields) are 32-bit (the reader
// would saturate a longer one). Only the first count fields of the format are
// looked at; field i is word i + 1 of the line.
bool NumberOutOfRange(const std::u16string& line, const std::vector<S_SCANFIELD>& fields, int count,
                      std::string_view format, S_ORDEROUTCOME& out) {
    size_t field = 0;
    // Walks the format and the fields in step. For "B 7 99999999999" with count 2, %s is field 0
    // and word 1, then %d is field 1 and word 2, whose eleven digits refuse the line with status
    // 2. The count keeps the walk off fields that were not read on this line.
    for (size_t i = 0; i + 1 < format.size() && field < fields.size() && int(field) < count; ++i) {
        if (format[i] != '%') continue;
        const char kind = format[i + 1];
        if (kind == '*') continue;  // a skipped word is no field
        const S_SCANFIELD& f = fields[field];
        // Taken before field moves on. The one added is the command word, which the format skips
        // with %*s and which therefore has a word number but no field.
        const uint8_t word = uint8_t(field + 1);
        ++field;
        // The absolute value makes the bound hold for negative numbers as well; exactly 100000
        // passes.
        if (kind == 'f' && std::fabs(f.real) > COrderImporter::kMaxReal) {
            out.Fail(OM_NUMBER_OUT_OF_RANGE, {WordOf(line, word), QString::number(COrderImporter::kMaxReal, 'f', 0)},
                     word);
            return true;
        }
        // The written word is tested rather than f.integer, because a saturated value could not be
        // told from a real 2147483647.
        if (kind == 'd' && BeyondInt32(WordAt(line, word))) {
            out.Fail(OM_NUMBER_OUT_OF_RANGE, {WordOf(line, word), QString::number(std::numeric_limits<int32_t>::max())},
                     word);
            return true;
        }
    }
    return false;
}

// Index of an "X" technology word: drive 0, weapons 1, shields 2, cargo 3, all 4, other 5.
int TechnologyIndex(const std::u16string& word) {
    // The position in this list is the index returned, so the order is part of the contract with
    // Upgrade. A further name would also need the loop bound and the value for other words moved
    // up.
    static const char16_t* const names[] = {u"DRIVE", u"WEAPONS", u"SHIELDS", u"CARGO", u"ALL"};
    QString upper = QString::fromStdU16String(word).toUpper();
    // The whole word has to match, in either case: "cargo" gives 3, but "car" gives 5.
    for (int i = 0; i < 5; ++i)
        if (upper == QString::fromUtf16(names[i])) return i;
    return 5;
}

// f: the line's fields, a vector the caller keeps for its lines (its room is reused).
void Dispatch(COrderContext& ctx, const std::u16string& line, char16_t letter, S_ORDEROUTCOME& out,
              std::vector<S_SCANFIELD>& f) {
    // The forms share one pattern: %*s skips the whole command word, n is the number of fields
    // read, and a last %s catches a surplus word, which lifts n out of the accepted counts so that
    // the line is refused. f[i] is read only when i is below n. The order objects live for one
    // call; what has to last goes through ctx and out.
    const uint32_t options = ctx.Options();
    switch (letter) {
        case u'#':
            COptionOrders::Comment(line, out);
            return;
        case u'O':
            COptionOrders::Options(line, options, out);
            return;
        case u'Q':
            COptionOrders::Quit(line, options, out);
            return;
        case u'Z':
            COptionOrders::ReportLayout(line, out);
            return;
        case u'A':
        case u'W': {
            int n = CTextScan::Scan(line, "%*s %s %s", f);
            if (n == 1)
                CRelationOrders(ctx).Relation(f[0].text, letter == u'A', out);
            else
                Refuse(out, n >= 2 ? n : kNoWordAtFault);
            return;
        }
        case u'V': {
            int n = CTextScan::Scan(line, "%*s %s %s", f);
            if (n == 1)
                CRelationOrders(ctx).Vote(f[0].text, out);
            else
                Refuse(out, n == 2 ? 3 : kNoWordAtFault);
            return;
        }
        case u'B':
        case u'K': {
            int n = CTextScan::Scan(line, "%*s %s %d %s", f);
            // The range check comes before the casts to int32_t, so the count handed on is one the
            // line really gave.
            if ((n == 1 || n == 2) && NumberOutOfRange(line, f, n, "%*s %s %d %s", out)) return;
            if (n == 1 || n == 2) {
                // Zero stands for a count that was left out, so "B 5" and "B 5 0" reach Break
                // alike. The other commands with an optional count do the same.
                int32_t count = n == 2 ? int32_t(f[1].integer) : 0;
                if (letter == u'B')
                    CGroupOrders(ctx).Break(Group(f[0]), count, out);
                else
                    CGroupOrders(ctx).Scrap(Group(f[0]), count, out);
            } else {
                Refuse(out, n == 3 ? 4 : kNoWordAtFault);
            }
            return;
        }
        case u'D': {
            int n = CTextScan::Scan(line, "%*s %s %f %d %f %f %f %s", f);
            // The field count alone tells the two forms apart: the name by itself deletes the
            // type, the name with all five numbers designs it. Any count between is refused, so a
            // half-written design can't be taken for a deletion.
            if (n == 1 || n == 6) {
                // The name is tested first, so a line with both a long name and a number out of
                // range reports the name.
                if (NameTooLong(f[0].text, 1, out) || NumberOutOfRange(line, f, n, "%*s %s %f %d %f %f %f %s", out))
                    return;
                if (n == 1)
                    CDesignOrders(ctx).DeleteShipType(f[0].text, out);
                else
                    CDesignOrders(ctx).DesignShipType(f[0].text, float(f[1].real), int32_t(f[2].integer),
                                                      float(f[3].real), float(f[4].real), float(f[5].real), out);
            } else {
                Refuse(out, n >= 2 ? n + 1 : kNoWordAtFault);
            }
            return;
        }
        case u'H': {
            int n = CTextScan::Scan(line, "%*s %s %f %f %f %f %s", f);
            // As with D, one field deletes and the full set, here a name and four reals, designs.
            if (n == 1 || n == 5) {
                if (NameTooLong(f[0].text, 1, out) || NumberOutOfRange(line, f, n, "%*s %s %f %f %f %f %s", out))
                    return;
                if (n == 1)
                    CDesignOrders(ctx).DeleteScience(f[0].text, out);
                else
                    CDesignOrders(ctx).DesignScience(f[0].text, float(f[1].real), float(f[2].real), float(f[3].real),
                                                     float(f[4].real), out);
            } else {
                Refuse(out, n >= 2 ? n + 1 : kNoWordAtFault);
            }
            return;
        }
        case u'G': {
            int n = CTextScan::Scan(line, "%*s %s %s %d %s", f);
            if ((n == 2 || n == 3) && NumberOutOfRange(line, f, n, "%*s %s %s %d %s", out)) return;
            if (n == 2 || n == 3)
                CGroupOrders(ctx).Gift(Group(f[0]), f[1].text, n == 3 ? int32_t(f[2].integer) : 0, out);
            else
                Refuse(out, n >= 1 ? n + 1 : kNoWordAtFault);
            return;
        }
        case u'J': {
            int n = CTextScan::Scan(line, "%*s %s %s %d %s", f);
            if (n <= 0) {
                // The command word alone is accepted: it gets a normalised text, no message and
                // the default status, and no order class is called.
                out.normalized = QStringLiteral("J");
            } else if (n == 2 || n == 3) {
                if (NameTooLong(f[1].text, 2, out) || NumberOutOfRange(line, f, n, "%*s %s %s %d %s", out)) return;
                // The first word decides the command. "J 12 Alpha" goes to JoinFleet as group 12,
                // while "J Red Blue" goes to MergeFleets. A fleet whose name reads as a number
                // therefore can't be named as the first word.
                if (const S_GROUPWORD group = Group(f[0]); group.isMax || IsNumber(f[0].text))
                    CGroupOrders(ctx).JoinFleet(group, f[1].text, n == 3 ? int32_t(f[2].integer) : 0, out);
                else
                    CGroupOrders(ctx).MergeFleets(f[0].text, f[1].text, out);
            } else {
                Refuse(out, n + 1);
            }
            return;
        }
        case u'S': {
            int n = CTextScan::Scan(line, "%*s %s %s %d %s", f);
            if ((n == 2 || n == 3) && NumberOutOfRange(line, f, n, "%*s %s %s %d %s", out)) return;
            if (n == 2 || n == 3) {
                // The same choice as in J: a number or a word that sets isMax sends a group,
                // anything else is taken as a fleet's name.
                if (const S_GROUPWORD group = Group(f[0]); group.isMax || IsNumber(f[0].text))
                    CGroupOrders(ctx).SendGroup(group, f[1].text, n == 3 ? int32_t(f[2].integer) : 0, out);
                else
                    CGroupOrders(ctx).SendFleet(f[0].text, f[1].text, out);
            } else {
                Refuse(out, n >= 1 ? n + 1 : kNoWordAtFault);
            }
            return;
        }
        case u'X': {
            int n = CTextScan::Scan(line, "%*s %s %s %d %f %s", f);
            if (n >= 2 && n <= 4 && NumberOutOfRange(line, f, n, "%*s %s %s %d %f %s", out)) return;
            // The last two fields are optional and become 0 when absent, and the amount can only
            // be given after a count. An unknown technology word isn't refused here; it reaches
            // Upgrade as index 5.
            if (n >= 2 && n <= 4)
                CGroupOrders(ctx).Upgrade(Group(f[0]), TechnologyIndex(f[1].text), n >= 3 ? int32_t(f[2].integer) : 0,
                                          n >= 4 ? f[3].real : 0.0, out);
            else
                Refuse(out, n == 5 ? 6 : kNoWordAtFault);
            return;
        }
        case u'L': {
            int n = CTextScan::Scan(line, "%*s %s %s %d %f %s", f);
            if (n >= 2 && n <= 4 && NumberOutOfRange(line, f, n, "%*s %s %s %d %f %s", out)) return;
            if (n >= 2 && n <= 4)
                CCargoOrders(ctx).Load(Group(f[0]), f[1].text, n >= 3 ? int32_t(f[2].integer) : 0,
                                       n >= 4 ? f[3].real : 0.0, out);
            else
                Refuse(out, n >= 1 ? n + 1 : kNoWordAtFault);
            return;
        }
        case u'U': {
            int n = CTextScan::Scan(line, "%*s %s %d %f %s", f);
            if (n >= 1 && n <= 3 && NumberOutOfRange(line, f, n, "%*s %s %d %f %s", out)) return;
            // U names no cargo, so its optional fields come one place earlier than in L: the count
            // is f[1] and the amount f[2].
            if (n >= 1 && n <= 3)
                CCargoOrders(ctx).Unload(Group(f[0]), n >= 2 ? int32_t(f[1].integer) : 0, n >= 3 ? f[2].real : 0.0,
                                         out);
            else
                Refuse(out, n == 4 ? 5 : kNoWordAtFault);
            return;
        }
        case u'N': {
            int n = CTextScan::Scan(line, "%*s %s %s %s", f);
            if (n == 2) {
                // Only the new name is held to the length limit; the first word names an existing
                // planet and goes on as written. T does the same for ship types.
                if (!NameTooLong(f[1].text, 2, out)) CPlanetOrders(ctx).RenamePlanet(f[0].text, f[1].text, out);
            } else {
                Refuse(out, n == 3 ? 3 : kNoWordAtFault);
            }
            return;
        }
        case u'P': {
            int n = CTextScan::Scan(line, "%*s %s %s %s %s", f);
            if (n == 2 || n == 3) {
                // The case of the word is ignored, so "ship" works too. The check comes before the
                // count is used, because SHIP needs a third field and other production words do
                // not.
                const bool ship = QString::fromStdU16String(f[1].text).toUpper() == QLatin1String("SHIP");
                if (ship && n == 2)
                    Refuse(out, 3);  // "SHIP" without the ship type
                else if (ship)
                    CPlanetOrders(ctx).Production(f[0].text, 4, f[2].text, out);
                else
                    CPlanetOrders(ctx).Production(f[0].text, 5, f[1].text, out);
            } else {
                Refuse(out, n == 4 ? 5 : kNoWordAtFault);
            }
            return;
        }
        case u'R': {
            int n = CTextScan::Scan(line, "%*s %s %s %s %s", f);
            // Leaving out the last word clears the route, and giving it sets one; two and three
            // fields are both complete orders.
            if (n == 2)
                CPlanetOrders(ctx).ClearRoute(f[0].text, f[1].text, out);
            else if (n == 3)
                CPlanetOrders(ctx).SetRoute(f[0].text, f[1].text, f[2].text, out);
            else
                Refuse(out, n == 4 ? 5 : kNoWordAtFault);
            return;
        }
        case u'T': {
            int n = CTextScan::Scan(line, "%*s %s %s %s", f);
            if (n == 2) {
                if (!NameTooLong(f[1].text, 2, out)) CDesignOrders(ctx).RenameShipType(f[0].text, f[1].text, out);
            } else {
                Refuse(out, n >= 1 ? n + 1 : kNoWordAtFault);
            }
            return;
        }
        default:
            // The letter shown is the upper-cased one, so a line starting with "e" is reported as
            // "E".
            out.Fail(OM_UNKNOWN_COMMAND, {QString(QChar(letter))}, kNoWordAtFault);
            return;
    }
}

char16_t FirstNonBlank(const std::u16string& piece) {
    // Only space and tab count as blank. Zero means that nothing else is on the line, which
    // ImportOrders uses to leave the record blank.
    for (char16_t c : piece)
        if (c != u' ' && c != u'\t') return c;
    return 0;
}

}  // namespace

namespace {
std::u16string_view Utf16(const QString& text) {
    // Borrows the string's own buffer, so the QString must outlive the use of the view. A
    // temporary passed straight into WriteString is fine, as it lives until that full expression
    // ends.
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}
}  // namespace

S_ORDEROUTCOME COrderImporter::ApplyOrderLine(CGameDBView& view, const std::u16string& line, char16_t letter,
                                              S_STORAGELINK& normalizedLink, S_ORDERSESSION* session,
                                              std::vector<S_SCANFIELD>* fields) {
    std::vector<S_SCANFIELD> ownFields;
    S_ORDEROUTCOME out;
    // The context lasts for this line only; whatever must carry over to the next line has to sit
    // in the session.
    COrderContext ctx(view, session);
    Dispatch(ctx, line, letter, out, fields ? *fields : ownFields);
    // Set on every normal return, so a link left from an earlier call can't survive. A line
    // without normalised text gets an empty link and writes nothing.
    normalizedLink = out.normalized.isEmpty() ? S_STORAGELINK() : view.WriteString(Utf16(out.normalized), kKeyOrders);
    return out;
}

bool COrderImporter::ImportOrders(CGameDB& db, const std::u16string& text) {
    CGameDBView view(db, CGameDBView::AllAccess);
    if (!view) return false;
    view.PrepareToWriteAll();
    // The lines keep the race caches' links up to date as they go; the counts
    // those caches keep are made anew after the last line.
    struct S_DROPATEND {
        CGameDB& db;
        // Being a destructor, this also runs on the early return and when an exception leaves the
        // function. It is declared after the view, so the caches are dropped while the view still
        // exists.
        ~S_DROPATEND() { db.DropCaches(); }
    } dropAtEnd{db};
    S_ORDERSESSION session;
    bool complete = true;
    try {
        const S_STORAGELINK chain = view.FirstPage(RK_ORDER, kKeyReport);
        // Without a chain there is nowhere to store a line, so nothing is applied and SettleFleets
        // is skipped.
        if (chain.IsNone()) return false;
        // One line's fields at a time, in room kept for all of them.
        std::vector<S_SCANFIELD> fields;
        // CR LF, a lone LF and a lone CR each end one line; a line is cut at
        // its first U+0001.
        for (std::u16string& piece : SplitLines(text)) {
            // The cut comes before the test for empty, so a piece that begins with U+0001 gets no
            // record either.
            if (const size_t cut = piece.find(u'\x0001'); cut != std::u16string::npos) piece.resize(cut);
            if (piece.empty()) continue;
            const S_ORDERRECORD blank{};
            // The record is appended before the line is applied, which keeps the records in the
            // order of the text. If room runs out while the line is worked on, the record stays in
            // its blank state.
            const S_STORAGELINK record = view.AppendPlain(RK_ORDER, chain, &blank);
            if (record.IsNone()) {
                complete = false;
                break;
            }
            char16_t letter = FirstNonBlank(piece);
            // A line of blanks only keeps its blank record and isn't dispatched.
            if (!letter) continue;
            // Plain ASCII shift, for example "b" (98) to "B" (66). Only the letter changes; the
            // text stored and scanned keeps its case.
            if (letter >= u'a' && letter <= u'z') letter = char16_t(letter - 32);
            const S_STORAGELINK lineLink = view.WriteString(piece, kKeyOrders);
            S_STORAGELINK normalized;
            const S_ORDEROUTCOME out = ApplyOrderLine(view, piece, letter, normalized, &session, &fields);
            const S_STORAGELINK message =
                out.HasMessage() ? view.WriteString(Utf16(out.MessageText()), kKeyOrders) : S_STORAGELINK();
            // Writing texts and copying records may have grown the file: address the record anew.
            if (S_ORDERRECORD* r = view.RecordAt<RK_ORDER>(record)) {
                // The links were all obtained before the record was addressed, so no write can
                // move the file between RecordAt and these assignments.
                r->text = lineLink;
                r->normalized = normalized;
                r->status = out.status;
                r->message = message;
            }
        }
    } catch (const std::bad_alloc&) {
        // The file could not grow: the lines stored so far stay, the rest is not imported.
        complete = false;
    }
    // The fleets the lines changed get their figures once, as the last line
    // touching each left its groups (their copies are already taken: nothing grows).
    try {
        // Runs outside the first try block so that an import cut short still settles the fleets
        // its applied lines changed. The new context reaches those fleets through the shared
        // session.
        COrderContext(view, &session).SettleFleets();
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    // False here means a partial import: the records and changes made before the failure remain.
    // Refused lines do not make it false; they show only in their records.
    return complete;
}

/*
 * Converts script values in place between text, number and container. Most reads go to the end of
 * the reference chain through Target, while SetText and the setters built on it drop the reference
 * and change the value itself; SetTextThrough and SetArray write one reference deep. SetText
 * decides whether a text is kept as a string or becomes a number. Reads can change the value too:
 * GetString may reformat it or take an element off, and GetNumber and Count call it for some
 * kinds, so the order of reads matters.
 */
#include "client/script/Variable.h"

#include <algorithm>

#include "client/script/PostfixProcException.h"
#include "client/script/ScriptNumber.h"
#include "client/script/TableCell.h"

namespace {
// A reference chain longer than this is a cycle made by a faulty owner; the
// reader stops there rather than loop for ever.
constexpr int kMaxReferenceChain = 256;
// Writing element i of an array grows it to i elements; a script cannot make
// it grow beyond this many.
constexpr int32_t kMaxArrayElements = 1 << 20;

// The kinds whose data lies in the elements; a map is left out because it uses the pairs, and the
// copies treat it separately.
bool IsContainerKind(int32_t kind) {
    return kind == VK_ARRAY || kind == VK_STACK || kind == VK_QUEUE || kind == VK_MEMBERPATH;
}
}  // namespace

S_VARIABLE::S_VARIABLE(S_TABLECELL& cell) {
    // Must run before the text is copied below, or a stale display text would be taken over.
    cell.UpdateText();
    switch (cell.m_kind) {
        case S_TABLECELL::CK_INT:
        case S_TABLECELL::CK_FLOAT:
            m_kind = VK_NUMBER;
            m_number = cell.m_float;
            break;
        default:
            m_kind = VK_STRING;
            break;
    }
    m_text = cell.m_text;
}

S_VARIABLE::S_VARIABLE(const S_VARIABLE& other)
    : m_object(other.m_object),
      m_kind(other.m_kind),
      m_number(other.m_number),
      m_code(other.m_code),
      m_argument(other.m_argument),
      m_reference(other.m_reference),
      m_text(other.m_text) {
    // A source without allocated parts leaves this one's null too, which the const accessors read
    // as empty.
    if (other.m_extra && (IsContainerKind(other.m_kind) || other.m_kind == VK_MAP)) {
        m_extra = std::make_unique<Extra>();
        if (other.m_kind == VK_MAP)
            m_extra->pairs = other.m_extra->pairs;
        else
            m_extra->elements = other.m_extra->elements;
    }
}

// Unlike a copy, a move takes the allocated parts whole, the second text included, whatever the
// kind.
S_VARIABLE::S_VARIABLE(S_VARIABLE&& other) noexcept
    : m_object(other.m_object),
      m_kind(other.m_kind),
      m_number(other.m_number),
      m_code(other.m_code),
      m_argument(other.m_argument),
      m_reference(other.m_reference),
      m_text(std::move(other.m_text)),
      m_extra(std::move(other.m_extra)) {}

S_VARIABLE& S_VARIABLE::operator=(const S_VARIABLE& other) {
    if (this == &other) return *this;
    m_object = other.m_object;
    m_kind = other.m_kind;
    m_number = other.m_number;
    m_code = other.m_code;
    m_argument = other.m_argument;
    m_reference = other.m_reference;
    m_text = other.m_text;
    // A source that never allocated its parts empties the target's, so that old elements do not
    // show up under the new kind.
    if (IsContainerKind(other.m_kind)) {
        if (other.m_extra)
            Ext().elements = other.m_extra->elements;
        else if (m_extra)
            m_extra->elements.clear();
    } else if (other.m_kind == VK_MAP) {
        if (other.m_extra)
            Ext().pairs = other.m_extra->pairs;
        else if (m_extra)
            m_extra->pairs.clear();
    }
    return *this;
}

S_VARIABLE& S_VARIABLE::operator=(S_VARIABLE&& other) noexcept {
    if (this == &other) return *this;
    m_object = other.m_object;
    m_kind = other.m_kind;
    m_number = other.m_number;
    m_code = other.m_code;
    m_argument = other.m_argument;
    m_reference = other.m_reference;
    m_text = std::move(other.m_text);
    m_extra = std::move(other.m_extra);
    return *this;
}

S_VARIABLE::Extra& S_VARIABLE::Ext() {
    if (!m_extra) m_extra = std::make_unique<Extra>();
    return *m_extra;
}

S_VARIABLE::Elements& S_VARIABLE::GetElements() { return Ext().elements; }
// One shared empty list stands in for missing parts, so a const read allocates nothing.
const S_VARIABLE::Elements& S_VARIABLE::GetElements() const {
    static const Elements empty;
    return m_extra ? m_extra->elements : empty;
}
S_VARIABLE::Pairs& S_VARIABLE::GetPairs() { return Ext().pairs; }
const S_VARIABLE::Pairs& S_VARIABLE::GetPairs() const {
    static const Pairs empty;
    return m_extra ? m_extra->pairs : empty;
}
std::u16string& S_VARIABLE::SecondText() { return Ext().second; }

S_VARIABLE& S_VARIABLE::FollowReferences() {
    S_VARIABLE* v = this;
    for (int i = 0; v->m_reference && i < kMaxReferenceChain; ++i) v = v->m_reference;
    return *v;
}

// Looks one reference deep, not along the chain: with a referring to b and b to c, the kind of b
// decides.
bool S_VARIABLE::IsNumber() const { return (m_reference ? m_reference->m_kind : m_kind) == VK_NUMBER; }

void S_VARIABLE::ToText() {
    S_VARIABLE& t = Target();
    if (t.m_kind != VK_NUMBER) return;
    t.m_text = ScriptNumber::Format(t.m_number);
    t.m_kind = VK_STRING;
}

std::u16string S_VARIABLE::GetString() {
    S_VARIABLE& t = Target();
    switch (t.m_kind) {
        case VK_NUMBER:
            t.ToText();
            return t.m_text;
        case VK_ARRAY: {
            std::u16string out;
            for (const auto& e : t.GetElements()) {
                out += e;
                out += u',';
            }
            // Each element was followed by a comma, so "1" and "2" built "1,2," and the last one
            // goes; the check is needed because an empty array built nothing.
            if (!out.empty()) out.pop_back();
            return out;
        }
        case VK_STACK: {
            if (!t.m_extra || t.m_extra->elements.empty()) return {};
            // The text is moved out first, since pop_back destroys the element.
            std::u16string last = std::move(t.m_extra->elements.back());
            t.m_extra->elements.pop_back();
            return last;
        }
        case VK_QUEUE: {
            if (!t.m_extra || t.m_extra->elements.empty()) return {};
            std::u16string first = std::move(t.m_extra->elements.front());
            // Erasing at the front shifts the remaining elements, so each read of a queue costs
            // time in its length.
            t.m_extra->elements.erase(t.m_extra->elements.begin());
            return first;
        }
        case VK_MAP: {
            std::u16string out;
            for (const auto& [k, v] : t.GetPairs()) {
                if (!out.empty()) out += u',';
                out += k;
                out += u'=';
                out += v;
            }
            return out;
        }
        case VK_OBJECT:
            return u"<Object>";
        default:
            return t.m_text;
    }
}

float S_VARIABLE::GetNumberSlow() {
    S_VARIABLE& t = Target();
    if (t.m_kind == VK_NUMBER) return t.m_number;
    if (t.m_kind == VK_STRING) return float(ScriptNumber::WToF(t.m_text));
    // Kinds other than number and string are parsed from their GetString text, so a stack or queue
    // loses the element read here.
    return float(ScriptNumber::WToF(t.GetString()));
}

size_t S_VARIABLE::Count() {
    S_VARIABLE& t = Target();
    switch (t.m_kind) {
        case VK_ARRAY:
        case VK_STACK:
        case VK_QUEUE:
            return t.GetElements().size();
        case VK_MAP:
            return t.GetPairs().size();
        default:
            // For a number this counts the characters of its text and leaves the value a string.
            return t.GetString().size();
    }
}

// Positions count from 1. In the text "abc", key "2" gives "b", "0" the whole text and any
// negative key "c"; in an array, "0" gives the first element and a negative key the last. A
// position past the end, or a key that is no number, gives an empty text.
std::u16string S_VARIABLE::GetElement(const std::u16string& key) {
    S_VARIABLE& t = Target();
    if (t.m_kind == VK_NUMBER) t.ToText();
    switch (t.m_kind) {
        case VK_STRING: {
            if (!ScriptNumber::IsWholeNumber(key)) return {};
            int32_t i = ScriptNumber::RoundHalfAway(ScriptNumber::WToF(key));
            if (i > 0)
                return size_t(i) <= t.m_text.size() ? std::u16string(1, t.m_text[size_t(i) - 1]) : std::u16string();
            if (i == 0) return t.m_text;
            // There is no last character to return, and back() on an empty text is undefined.
            if (t.m_text.empty()) throw CPostfixProcException(ScriptErrors::kNegativeIndexEmpty);
            return std::u16string(1, t.m_text.back());
        }
        case VK_ARRAY: {
            if (!ScriptNumber::IsWholeNumber(key)) return {};
            const Elements& e = t.GetElements();
            if (e.empty()) return {};
            int32_t i = ScriptNumber::RoundHalfAway(ScriptNumber::WToF(key));
            if (i > 0) return size_t(i) <= e.size() ? e[size_t(i) - 1] : std::u16string();
            return i == 0 ? e.front() : e.back();
        }
        case VK_MAP:
            // Indexing the map adds a missing key with an empty text, so this read can raise
            // Count.
            return t.GetPairs()[key];
        default:
            return {};
    }
}

// A stack or queue takes the text as a new last element; any other kind is replaced, an array
// included.
void S_VARIABLE::SetText(const std::u16string& text) {
    DropReference();
    if (m_kind == VK_STACK || m_kind == VK_QUEUE) {
        GetElements().push_back(text);
        return;
    }
    if (ScriptNumber::IsWholeNumber(text)) {
        m_number = float(ScriptNumber::WToF(text));
        m_kind = VK_NUMBER;
        m_text.clear();
    } else {
        m_text = text;
        m_kind = VK_STRING;
    }
}

void S_VARIABLE::SetTextThrough(const std::u16string& text) {
    // With a referring to b and b to c, b is written and loses its own reference, while c stays
    // unchanged.
    if (m_reference)
        m_reference->SetText(text);
    else
        SetText(text);
}

void S_VARIABLE::SetNumber(float number) {
    DropReference();
    // Only a value already of number kind takes the float as it is; the others go through its
    // FormatFixed2 text, which a stack or queue appends.
    if (m_kind == VK_NUMBER)
        m_number = number;
    else
        SetText(ScriptNumber::FormatFixed2(double(number)));
}

void S_VARIABLE::SetInteger(int32_t value) {
    DropReference();
    if (m_kind == VK_STACK || m_kind == VK_QUEUE) {
        SetText(ScriptNumber::FormatInt(value));
        return;
    }
    // The decimal text of an integer always reads back as that number.
    m_kind = VK_NUMBER;
    // A float holds every integer only up to 16777216 in size: 16777217 is stored as 16777216.
    m_number = float(value);
    m_text.clear();
}

void S_VARIABLE::SetArray(const Elements& list) {
    S_VARIABLE& t = m_reference ? *m_reference : *this;
    t.m_kind = VK_ARRAY;
    t.GetElements() = list;
    // A reference left here would make later reads go past the new array.
    t.m_reference = nullptr;
}

// Works on this value alone, without following a reference. A string that is no number counts as
// 0, so adding 2 to "abc" gives 2; kinds other than string and number stay unchanged.
void S_VARIABLE::AddNumber(float number) {
    if (m_kind == VK_STRING) {
        m_number = ScriptNumber::IsWholeNumber(m_text) ? float(ScriptNumber::WToF(m_text)) : 0.0f;
        m_kind = VK_NUMBER;
    }
    if (m_kind == VK_NUMBER) m_number += number;
}

bool S_VARIABLE::MakeNumeric() {
    if (m_kind != VK_STRING) return false;
    if (!ScriptNumber::IsWholeNumber(m_text)) return true;
    // Read before the kind changes: once it is VK_NUMBER, GetNumber would return the old number
    // field instead of parsing the text.
    float n = GetNumber();
    m_kind = VK_NUMBER;
    m_number = n;
    return false;
}

// In an array a negative key appends, 0 inserts at the front and a positive key overwrites that
// position, counted from 1. Other kinds, apart from a map, ignore the call.
void S_VARIABLE::SetElement(const std::u16string& key, const std::u16string& value) {
    DropReference();
    if (m_kind == VK_MAP) {
        GetPairs()[key] = value;
        return;
    }
    if (m_kind != VK_ARRAY || !ScriptNumber::IsWholeNumber(key)) return;
    int32_t i = ScriptNumber::ToInt(ScriptNumber::WToF(key));
    Elements& e = GetElements();
    if (i < 0) {
        if (e.size() < size_t(kMaxArrayElements)) e.push_back(value);
    } else if (i == 0) {
        if (e.size() < size_t(kMaxArrayElements)) e.insert(e.begin(), value);
    } else if (i <= kMaxArrayElements) {
        // Gaps are filled with empty texts: writing key "5" into two elements makes five, with the
        // third and fourth empty.
        if (e.size() < size_t(i)) e.resize(size_t(i));
        e[size_t(i) - 1] = value;
    }
}

// Elements compare as text, so "10" comes before "9"; a stack keeps its order.
void S_VARIABLE::SortAscending() {
    S_VARIABLE& t = Target();
    if (t.m_kind == VK_ARRAY || t.m_kind == VK_QUEUE) std::sort(t.GetElements().begin(), t.GetElements().end());
}

void S_VARIABLE::SortDescending() {
    S_VARIABLE& t = Target();
    if (t.m_kind == VK_ARRAY || t.m_kind == VK_QUEUE)
        std::sort(t.GetElements().begin(), t.GetElements().end(), std::greater<>());
}

#pragma once
// S_VARIABLE: the one value type of the script language, also the token of a
// compiled expression and the element of the evaluator's value stack.
// A value is unboxed: a number is a tag and a float with no heap memory; the
// container parts (elements, pairs, second text) are allocated only when used.
// A value never owns its object (kind 10) nor the value it refers to; whoever
// sets a reference keeps the referenced value alive. A value has no lock: it
// belongs to one run, or lives in a store that guards it.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IBasicAccess;
struct S_TABLECELL;

enum : int32_t {
    VK_STRING = 0,
    VK_NUMBER = 1,
    VK_OPERATOR = 2,
    VK_COLUMN = 3,
    VK_CALL = 4,
    VK_NAME = 5,
    VK_ARRAY = 6,
    VK_STACK = 7,
    VK_QUEUE = 8,
    VK_MAP = 9,
    VK_OBJECT = 10,
    VK_SYSVAR = 11,
    VK_MEMBERPATH = 12,
};

struct S_VARIABLE {
    using Elements = std::vector<std::u16string>;
    using Pairs = std::map<std::u16string, std::u16string>;

    // The number 0, the default value of a new variable.
    S_VARIABLE() = default;
    // An empty value of the kind: number 0, empty texts and containers, code 0xFFFF, argument -1.
    explicit S_VARIABLE(int kind) : m_kind(kind) {}
    explicit S_VARIABLE(float number) : m_kind(VK_NUMBER), m_number(number) {}
    explicit S_VARIABLE(const std::u16string& text) : m_kind(VK_STRING), m_text(text) {}
    explicit S_VARIABLE(std::u16string&& text) : m_kind(VK_STRING), m_text(std::move(text)) {}
    explicit S_VARIABLE(IBasicAccess* object) : m_object(object), m_kind(VK_OBJECT) {}
    // Text and empty cells give strings, integer and float cells numbers that
    // also carry the cell's display text (formatted first when stale); other
    // cells give a string holding their display text.
    explicit S_VARIABLE(S_TABLECELL& cell);
    S_VARIABLE(const S_VARIABLE& other);
    S_VARIABLE(S_VARIABLE&& other) noexcept;
    // Copies kind, text, number, code, argument, reference and object; the
    // elements only from a kind 6, 7, 8 or 12 source and the pairs only from a
    // kind 9 source; never the second text.
    S_VARIABLE& operator=(const S_VARIABLE& other);
    S_VARIABLE& operator=(S_VARIABLE&& other) noexcept;
    ~S_VARIABLE() = default;

    // --- reading (through the reference chain unless stated) ---
    S_VARIABLE& Target() { return m_reference ? FollowReferences() : *this; }
    const S_VARIABLE& Target() const { return const_cast<S_VARIABLE*>(this)->Target(); }
    IBasicAccess* GetObject() const { return Target().m_object; }
    // Kind 1 read through one reference.
    bool IsNumber() const;
    // Reading the text of a number turns it into a string for good; reading a
    // stack or queue removes an element.
    std::u16string GetString();
    // A number becomes a string holding its text form.
    void ToText();
    float GetNumber() { return !m_reference && m_kind == VK_NUMBER ? m_number : GetNumberSlow(); }
    size_t Count();
    std::u16string GetElement(const std::u16string& key);

    // --- writing ---
    void SetText(const std::u16string& text);
    void SetTextThrough(const std::u16string& text);
    void SetNumber(float number);
    void SetInteger(int32_t value);
    void SetArray(const Elements& list);
    void AddNumber(float number);
    // A string whose whole text is a number becomes that number; true only
    // for a string that is not a number (left unchanged).
    bool MakeNumeric();
    void SetElement(const std::u16string& key, const std::u16string& value);
    void SortAscending();
    void SortDescending();

    // --- fields ---
    int32_t Kind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    const std::u16string& Text() const { return m_text; }
    std::u16string& Text() { return m_text; }
    float Number() const { return m_number; }
    void SetNumberField(float n) { m_number = n; }
    uint16_t Code() const { return m_code; }
    void SetCode(uint16_t c) { m_code = c; }
    int32_t Argument() const { return m_argument; }
    void SetArgument(int32_t a) { m_argument = a; }
    IBasicAccess* Object() const { return m_object; }
    void SetObject(IBasicAccess* o) { m_object = o; }
    S_VARIABLE* Reference() const { return m_reference; }
    void SetReference(S_VARIABLE* r) { m_reference = r; }
    // Container parts; the mutable accessors allocate them on first use.
    Elements& GetElements();
    const Elements& GetElements() const;
    Pairs& GetPairs();
    const Pairs& GetPairs() const;
    std::u16string& SecondText();

private:
    struct Extra {
        std::u16string second;
        Elements elements;
        Pairs pairs;
    };
    Extra& Ext();
    S_VARIABLE& FollowReferences();
    float GetNumberSlow();
    void DropReference() { m_reference = nullptr; }

    IBasicAccess* m_object = nullptr;
    int32_t m_kind = VK_NUMBER;
    float m_number = 0.0f;
    uint16_t m_code = 0xFFFF;
    int32_t m_argument = -1;
    S_VARIABLE* m_reference = nullptr;
    std::u16string m_text;
    std::unique_ptr<Extra> m_extra;
};

// A scope of named variables (names compared exactly) and the value stack.
using VARIABLE_SCOPE = std::map<std::u16string, S_VARIABLE>;
using VALUE_STACK = std::deque<S_VARIABLE>;

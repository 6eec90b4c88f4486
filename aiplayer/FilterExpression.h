#pragma once
// The filter expressions the turn store selects objects with: fields in
// braces ({Name}, {#Destination}), numbers, string literals with backslash
// escapes, comparison, arithmetic, && || ! and a few functions (Right,
// GetPlanet, GetShipType, IsPresentOnPlanet). An empty filter selects all.
// Numbers compare equal within half a hundredth, as report figures carry two
// decimals. A filter that does not parse, or names a field or function the
// object does not know, is E_BADDATA.
#include <QString>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace TELD {

using FilterValue = std::variant<double, QString>;

// What an expression reads: one object's fields and the store's functions.
class IFilterContext {
public:
    virtual ~IFilterContext() = default;
    virtual FilterValue Field(const QString& name) = 0;
    virtual FilterValue Call(const QString& function, const std::vector<FilterValue>& arguments) = 0;
};

class CFilterExpression {
public:
    explicit CFilterExpression(const QString& text);
    ~CFilterExpression();
    CFilterExpression(CFilterExpression&&) noexcept;
    bool Matches(IFilterContext& context) const;
    struct Node;

private:
    std::unique_ptr<Node> m_root;  // null: selects all
};

double AsNumber(const FilterValue& v);
QString AsText(const FilterValue& v);

}  // namespace TELD

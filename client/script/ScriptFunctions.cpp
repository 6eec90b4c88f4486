// What each system function does when its call token runs.
#include <QChar>
#include <cmath>

#include "client/foundation/Text.h"
#include "client/script/CompiledExpression.h"
#include "client/script/ConsoleAccess.h"
#include "client/script/ObjectsAccess.h"
#include "client/script/PostfixProcException.h"
#include "client/script/ScriptNumber.h"
#include "client/script/ScriptRuntime.h"
#include "client/script/SystemFunctions.h"
#include "client/script/TableCatalog.h"
#include "client/script/UserFunctions.h"
#include "client/script/VariablesAccess.h"
#include "platform/Event.h"

namespace {

// The longest text str may build, in UTF-16 units.
constexpr size_t kMaxRepeatUnits = size_t(1) << 24;

// Kill divides by this to turn a natural logarithm into one to base 4.
const float kLn4 = float(std::log(4.0));

// Removes the arguments above the first; the result is then written there.
void DropAbove(VALUE_STACK& st, size_t base) {
    while (st.size() > base + 1) st.pop_back();
}

using MathFn = double (*)(double);

// Runs one query on the scope's game object. The top argc values are handed over in the order they
// were pushed, the result overwrites the first and the rest are dropped, so the stack always ends
// argc - 1 values shorter. Without a game object the first argument itself stays as the result.
template <typename F>
void GameCall(S_RUNCONTEXT& rc, int32_t argc, F&& call) {
    VALUE_STACK& st = rc.stack;
    ScriptRuntime::Require(st, size_t(argc));
    const size_t base = st.size() - size_t(argc);
    IVariablesAccess* game = ScriptRuntime::Game(rc.scope);
    if (game) {
        // The arguments go over as a separate vector, so the stack keeps its layout until the
        // result is written to its slot.
        std::vector<S_VARIABLE> args(st.begin() + std::ptrdiff_t(base), st.end());
        S_VARIABLE result = call(*game, args);
        st[base] = std::move(result);
    }
    DropAbove(st, base);
}

// Maps one UTF-16 unit at a time, so the result has the same length as the input. Characters
// stored as surrogate pairs come through unchanged.
std::u16string MapCase(const std::u16string& s, bool upper) {
    std::u16string out(s);
    for (auto& c : out) c = upper ? QChar(c).toUpper().unicode() : QChar(c).toLower().unicode();
    return out;
}

// Takes an item out of an array. The item is on top and the array below it, given as an object, as
// the name of a scope variable, or as a dotted path to a member. The result replaces the array
// value, so the stack shrinks by one, or by two when the path starts with a dot and its object is
// consumed as well.
void Expand(S_RUNCONTEXT& rc) {
    VALUE_STACK& st = rc.stack;
    if (st.size() < 2) throw CPostfixProcException(ScriptErrors::kInternal);
    // Without a scope no name can be resolved; only the item is dropped and the array value stands
    // as the result.
    if (!rc.scope) {
        st.pop_back();
        return;
    }
    S_VARIABLE item = std::move(st.back());
    st.pop_back();
    S_VARIABLE& array = st.back();
    // Looks through a reference, so a variable that refers to an object takes the object path too.
    const S_VARIABLE& direct = array.Reference() ? *array.Reference() : array;
    if (direct.Kind() == VK_OBJECT) {
        IObjectsAccess* obj = ScriptRuntime::ObjectsOf(array);
        if (!obj) throw CPostfixProcException(ScriptErrors::kInternal);
        // The item is fetched into a local first, because obj was reached through array, which is
        // overwritten afterwards.
        S_VARIABLE result;
        obj->GetItem(result, item);
        array = std::move(result);
        return;
    }
    std::u16string name = array.GetString();
    if (name.find(u'.') == std::u16string::npos) {
        // A plain name is a scope variable, and the item's text selects the element.
        std::u16string value = (*rc.scope)[name].GetElement(item.GetString());
        array.SetText(value);
        return;
    }
    std::vector<std::u16string> parts = SplitString(name, u'.');
    IObjectsAccess* obj = nullptr;
    size_t first = 0;
    if (name[0] == u'.') {
        // The object is the value below the name.
        if (st.size() < 2) throw CPostfixProcException(ScriptErrors::kInternal);
        // The object leaves the stack here, which puts the path on top, where the result is
        // written at the end.
        S_VARIABLE below = std::move(st[st.size() - 2]);
        st.erase(st.end() - 2);
        obj = ScriptRuntime::ObjectsOf(below);
    } else {
        if (parts.empty()) throw CPostfixProcException(ScriptErrors::kInternal);
        obj = ScriptRuntime::ObjectsOf((*rc.scope)[parts[0]]);
        // The first part named the scope variable, so the walk starts at the second. For "a.b.c"
        // the variable is a, the members are b and c, and the item is taken from c.
        first = 1;
    }
    // A member that holds no object makes obj null. The next pass reports it, or the check after
    // the loop when it was the last part.
    for (size_t i = first; i < parts.size(); ++i) {
        if (!obj) throw CPostfixProcException(ScriptErrors::kInternal);
        S_VARIABLE member;
        obj->GetMember(member, parts[i]);
        obj = ScriptRuntime::ObjectsOf(member);
    }
    if (!obj) throw CPostfixProcException(ScriptErrors::kInternal);
    S_VARIABLE result;
    obj->GetItem(result, item);
    st.back() = std::move(result);
}

// Calls a method of an object. The method's path is on top of the stack with the arguments below
// it. A path with a leading dot applies to an object further down the stack; otherwise its first
// part names a scope variable. The parts between are members to walk through, and the last part is
// the method. The result lands in the slot of the first argument, or in that of the path when
// there are no arguments.
void Method(S_RUNCONTEXT& rc) {
    VALUE_STACK& st = rc.stack;
    ScriptRuntime::Require(st, 1);
    if (!rc.scope) return;
    std::u16string text = st.back().GetString();
    IObjectsAccess* obj = nullptr;
    std::vector<std::u16string> parts;
    if (!text.empty() && text[0] == u'.') {
        st.pop_back();
        if (st.empty()) throw CPostfixProcException(ScriptErrors::kInternal);
        // The nearest value below that holds an object moves to the top.
        size_t i = st.size();
        while (i > 0 && !ScriptRuntime::ObjectsOf(st[i - 1])) --i;
        // The scan ran off the bottom: no value on the stack holds an object.
        if (i == 0) throw CPostfixProcException(ScriptErrors::kMethodOnNonObject);
        // The object takes the slot the path had, so the argument loop below works alike for both
        // forms. With o the object, [o, a1, a2, ".m"] becomes [a1, a2, o]. The loop then drops o,
        // collects a2 and a1, and the result overwrites a1.
        S_VARIABLE found = std::move(st[i - 1]);
        st.erase(st.begin() + std::ptrdiff_t(i - 1));
        obj = ScriptRuntime::ObjectsOf(found);
        st.emplace_back(static_cast<IBasicAccess*>(obj));
        parts = SplitString(text.substr(1), u'.');
    } else {
        if (text.find(u'.') == std::u16string::npos) throw CPostfixProcException(ScriptErrors::kInternal);
        parts = SplitString(text, u'.');
        if (parts.size() < 2) throw CPostfixProcException(ScriptErrors::kMethodOnNonObject);
        obj = ScriptRuntime::ObjectsOf((*rc.scope)[parts[0]]);
        // Only member names stay in parts, as in the branch above.
        parts.erase(parts.begin());
    }
    if (!obj || parts.empty()) throw CPostfixProcException(ScriptErrors::kMethodOnNonObject);
    // Stops before the last part, which is the method's name and not a member to step into.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        S_VARIABLE member;
        obj->GetMember(member, parts[i]);
        obj = ScriptRuntime::ObjectsOf(member);
        if (!obj) throw CPostfixProcException(ScriptErrors::kMethodOnNonObject);
    }
    const std::u16string& name = parts.back();
    // The object decides how many values are taken from the stack; the script's own count plays no
    // part.
    int n = obj->GetMethodParamCount(name);
    VARIABLE_LIST args;
    for (int i = 0; i < n; ++i) {
        // Popping comes first, since the top is the path or the object on the first pass and an
        // argument already collected on later ones. The last argument read therefore stays on the
        // stack as the slot for the result. The list runs from the last argument to the first, the
        // reverse of the order ExtFunc builds.
        st.pop_back();
        if (st.empty()) throw CPostfixProcException(ScriptErrors::kInternal);
        args.push_back(st.back());
    }
    S_VARIABLE result;
    obj->CallMethod(result, name, args);
    st.back() = std::move(result);
}

// Calls a user function whose name is on top of the stack, with its arguments below. The result
// replaces the first argument, or the name when the function has no parameters. An unknown name,
// or no store of functions at all, fails the run.
void ExtFunc(S_RUNCONTEXT& rc) {
    VALUE_STACK& st = rc.stack;
    ScriptRuntime::Require(st, 1);
    std::u16string name = st.back().GetString();
    IUserFunctions* store = GetUserFunctions();
    // The function object is owned here for the length of the call and released on every way out,
    // exceptions included.
    std::unique_ptr<IUserFunction> fn = store ? store->Take(name) : nullptr;
    if (!fn) throw CPostfixProcException(ScriptErrors::kFunctionName);
    // The stack is left as it was, with the name on top as the value.
    if (!fn->IsCallable() || !rc.scope) return;
    int n = fn->ParamCount();
    std::vector<S_VARIABLE> args;
    for (int i = 0; i < n; ++i) {
        st.pop_back();
        if (st.empty()) return;
        // The stack yields the last argument first, so inserting at the front restores the order
        // in which they were pushed.
        args.insert(args.begin(), st.back());
    }
    IVariablesAccess* game = ScriptRuntime::Game(rc.scope);
    if (!game) return;
    // The function runs on a scope of its own, prepared by the game object with the caller's scope
    // at hand, instead of directly on the caller's.
    VARIABLE_SCOPE scope;
    game->InitContext(*rc.scope, scope);
    // Run takes the event by reference, so a caller without a stop event needs a stand-by one.
    // Nothing here signals it.
    CEvent ownStop = CEvent::AutoReset();
    CEvent& stop = rc.stop ? *rc.stop : ownStop;
    S_VARIABLE result;
    {
        // Counts this call as one more level of nesting. The braces end the level as soon as Run
        // returns or throws.
        ScriptRuntime::CNestingGuard guard;
        fn->Run(scope, rc.context, rc.tableId, args, stop, result);
    }
    st.back() = std::move(result);
}

// Replaces the filter name on top of the stack by the text that filter evaluates to. When there is
// no catalog, no such filter for the table, or only an empty or uncompiled one, the name itself
// stays as the value.
void Filter(S_RUNCONTEXT& rc) {
    if (rc.stack.empty()) throw CPostfixProcException(ScriptErrors::kFilterName);
    S_VARIABLE& arg = rc.stack.back();
    // The evaluation works on this local copy, not on the catalog's entry, so the filter can look
    // up further filters while it runs.
    S_COMPILEDEXPRESSION filter;
    if (!rc.tables || !rc.tables->CopyFilter(rc.tableId, WStringToCString(arg.GetString()), filter)) return;
    if (filter.m_text.empty() || !filter.IsCompiled()) return;
    // A separate stack keeps the nested evaluation away from the values the outer expression still
    // needs.
    VALUE_STACK fresh;
    std::u16string text = filter.EvaluateToString(fresh, rc.context, rc.tableId, rc.stop, rc.scope);
    // The nested evaluation hands back text even when the nesting limit was met. Throwing here
    // stops the outer expression from carrying on with that text.
    if (ScriptRuntime::CNestingGuard::Aborting()) throw CPostfixProcException(ScriptErrors::kRecursion);
    rc.stack.back().SetText(text);
}

}  // namespace

void PopValue(VALUE_STACK& stack) {
    if (!stack.empty()) stack.pop_back();
}

// Succeeds only with two or more values on the stack. With exactly one, that value is already gone
// when the exception leaves.
void PopValueRequiringMore(VALUE_STACK& stack) {
    PopValue(stack);
    if (stack.empty()) throw CPostfixProcException(ScriptErrors::kStackEmpty);
}

namespace ScriptRuntime {

void Require(const VALUE_STACK& stack, size_t n) {
    if (stack.size() < n) throw CPostfixProcException(ScriptErrors::kStackEmpty);
}

// Null also when the entry holds no object or an object of another kind, so callers need just one
// test.
IVariablesAccess* Game(VARIABLE_SCOPE* scope) {
    if (!scope) return nullptr;
    auto it = scope->find(u"game");
    return it == scope->end() ? nullptr : dynamic_cast<IVariablesAccess*>(it->second.GetObject());
}

IConsoleAccess* Console(VARIABLE_SCOPE* scope) {
    if (!scope) return nullptr;
    auto it = scope->find(u"console");
    return it == scope->end() ? nullptr : dynamic_cast<IConsoleAccess*>(it->second.GetObject());
}

// Entries missing from the scope leave their part of the key at zero or empty; a null scope gives
// the key with every part so.
S_GAMEKEY CurrentKey(VARIABLE_SCOPE* scope) {
    S_GAMEKEY key(0, 0, {});
    if (!scope) return key;
    auto number = [&](const char16_t* name) -> uint16_t {
        auto it = scope->find(name);
        if (it == scope->end()) return 0;
        // Read through a copy, so whatever the conversion does to the variable does not reach the
        // scope.
        S_VARIABLE copy = it->second;
        // Rounds, then keeps the low 16 bits: 12.5 gives 13, and 65537 wraps to 1. Going through
        // uint32_t makes negative values wrap in the same defined way.
        return uint16_t(uint32_t(ScriptNumber::RoundAddHalf(copy.GetNumber())));
    };
    key.turn = number(u"turn");
    key.revision = number(u"section");
    auto it = scope->find(u"racename");
    if (it != scope->end()) {
        S_VARIABLE copy = it->second;
        key.raceName = copy.GetString();
    }
    return key;
}

// Null when the value holds no object, or one without member access.
IObjectsAccess* ObjectsOf(const S_VARIABLE& v) { return dynamic_cast<IObjectsAccess*>(v.GetObject()); }

// The returned reference points into the variable or into scratch, so it holds only while both
// live and neither is changed. A number is rewritten as text in place, on the variable that
// Target() yields.
const std::u16string& TextOf(S_VARIABLE& v, std::u16string& scratch) {
    S_VARIABLE& t = v.Target();
    if (t.Kind() == VK_NUMBER) t.ToText();
    if (t.Kind() == VK_STRING) return t.Text();
    scratch = v.GetString();
    return scratch;
}

namespace {

// One system function: reads its arguments off the run's stack and leaves its
// result in the place of the first. The code is passed for the functions that
// share one body.
using FunctionBody = void (*)(S_RUNCONTEXT& rc, uint16_t code);

// Index of the first of n arguments; throws when the stack holds fewer.
size_t Args(VALUE_STACK& st, size_t n) {
    Require(st, n);
    return st.size() - n;
}

// Computes in double and narrows to float only for the result. Arguments outside a function's
// domain raise no error: the square root of -1 is stored as NaN.
void Math1(S_RUNCONTEXT& rc, MathFn fn) {
    const size_t b = Args(rc.stack, 1);
    rc.stack[b].SetNumber(float(fn(double(rc.stack[b].GetNumber()))));
}

// Makes a table entry from a plain function. As F is a template argument, each instance has the
// FunctionBody signature and needs no code to tell which function to run.
template <MathFn F>
void MathFunction(S_RUNCONTEXT& rc, uint16_t) {
    Math1(rc, F);
}

// These wrappers give each overloaded library function one plain double signature that can serve
// as a template argument. Angles are in radians.
double Sin(double x) { return std::sin(x); }
double Sinh(double x) { return std::sinh(x); }
double Asin(double x) { return std::asin(x); }
double Cos(double x) { return std::cos(x); }
double Cosh(double x) { return std::cosh(x); }
double Acos(double x) { return std::acos(x); }
double Tan(double x) { return std::tan(x); }
double Tanh(double x) { return std::tanh(x); }
double Atan(double x) { return std::atan(x); }
double Exp(double x) { return std::exp(x); }
// Natural logarithm. Zero gives minus infinity and negative numbers give NaN.
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Sqrt(double x) { return std::sqrt(x); }

// The pattern of the game queries: GameCall checks and collects the arguments, and the lambda
// picks the method. The key is built inside the lambda, so the scope is read for it only when
// there is a game object.
void Range(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetRange(CurrentKey(rc.scope), a[0], a[1]);
    });
}

// Cuts only for a count from 0 up to below the length; any other count, a negative one included,
// returns the whole text. With "abcde" and 2, left gives "ab" and right gives "de".
void LeftRight(S_RUNCONTEXT& rc, uint16_t code) {
    VALUE_STACK& st = rc.stack;
    const size_t b = Args(st, 2);
    const int32_t n = ScriptNumber::ToInt(st[b + 1].GetNumber());
    std::u16string text = st[b].GetString();
    if (n >= 0 && size_t(n) < text.size())
        text = code == FN_LEFT ? text.substr(0, size_t(n)) : text.substr(text.size() - size_t(n));
    st[b].SetText(text);
    DropAbove(st, b);
}

// Start counts from 1, and both start and count are clamped, so a text that is not empty yields at
// least one character. "abcdef" from 3 for 2 gives p = 2, s = 2 and "cd".
void Mid(S_RUNCONTEXT& rc, uint16_t) {
    VALUE_STACK& st = rc.stack;
    const size_t b = Args(st, 3);
    const std::u16string text = st[b].GetString();
    if (!text.empty()) {
        const int64_t len = int64_t(text.size());
        // Widened before the subtraction, and p + s is summed in 64 bits, so the extreme values
        // ToInt can return do not overflow.
        int64_t p = int64_t(ScriptNumber::ToInt(st[b + 1].GetNumber())) - 1;
        if (p < 0) p = 0;
        if (p > len - 1) p = len - 1;
        int64_t s = ScriptNumber::ToInt(st[b + 2].GetNumber());
        if (s < 1) s = 1;
        // Cuts the count at the end of the text. "abcdef" from 9 for 2 has p clamped to 5, so s
        // becomes 1 and the result is "f".
        if (p + s >= len) s = len - p;
        st[b].SetText(text.substr(size_t(p), size_t(s)));
    }
    DropAbove(st, b);
}

void Len(S_RUNCONTEXT& rc, uint16_t) {
    Require(rc.stack, 1);
    std::u16string scratch;
    // The size is taken before the assignment, because the text may live in the very value being
    // replaced. It counts UTF-16 units.
    const float n = float(TextOf(rc.stack.back(), scratch).size());
    rc.stack.back() = S_VARIABLE(n);
}

void GetPlanet(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetPlanet(CurrentKey(rc.scope), a[0], a[1]);
    });
}

// Takes no game key, unlike the neighbouring queries.
void CurrentPlanet(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 1, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) { return g.GetCurrentPlanet(a[0]); });
}

void GetRace(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetRace(CurrentKey(rc.scope), a[0], a[1]);
    });
}

void GetShipType(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetShipType(CurrentKey(rc.scope), a[0], a[1], a[2]);
    });
}

void GetGroup(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetGroup(CurrentKey(rc.scope), a[0], a[1]);
    });
}

void GetScience(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetScience(CurrentKey(rc.scope), a[0], a[1], a[2]);
    });
}

// A negative base with a fractional exponent gives NaN, not an error.
void Pow(S_RUNCONTEXT& rc, uint16_t) {
    VALUE_STACK& st = rc.stack;
    const size_t b = Args(st, 2);
    const double base = st[b].GetNumber(), exponent = st[b + 1].GetNumber();
    st[b].SetNumber(float(std::pow(base, exponent)));
    DropAbove(st, b);
}

// Picks by the sign of the first value: the second for negative, the third for zero, the fourth
// for positive. All three alternatives were already evaluated before this runs.
void Choice(S_RUNCONTEXT& rc, uint16_t) {
    VALUE_STACK& st = rc.stack;
    const size_t b = Args(st, 4);
    const float n = st[b].GetNumber();
    const size_t pick = n == 0 ? b + 2 : (n > 0 ? b + 3 : b + 1);
    S_VARIABLE chosen = std::move(st[pick]);
    st[b] = std::move(chosen);
    DropAbove(st, b);
}

// NaN fails both comparisons and comes out as -1.
void Sign(S_RUNCONTEXT& rc, uint16_t) {
    const size_t b = Args(rc.stack, 1);
    const float v = rc.stack[b].GetNumber();
    rc.stack[b].SetNumber(v == 0 ? 0.0f : (v > 0 ? 1.0f : -1.0f));
}

void Abs(S_RUNCONTEXT& rc, uint16_t) {
    const size_t b = Args(rc.stack, 1);
    const float v = rc.stack[b].GetNumber();
    // Zero turns into negative zero, which still compares equal to zero and which
    // ScriptNumber::Format writes as "0".
    rc.stack[b].SetNumber(v > 0 ? v : -v);
}

void MakeCase(S_RUNCONTEXT& rc, uint16_t code) {
    const size_t b = Args(rc.stack, 1);
    rc.stack[b].SetText(MapCase(rc.stack[b].GetString(), code == FN_MKUPR));
}

void GetRaceMass(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetRaceMass(CurrentKey(rc.scope), a[0], a[1]);
    });
}

void CallFilter(S_RUNCONTEXT& rc, uint16_t) { Filter(rc); }

// 2.5 gives 3 and -2.5 gives -3, while Int below drops the fraction and gives 2 and -2.
void Round(S_RUNCONTEXT& rc, uint16_t) {
    const size_t b = Args(rc.stack, 1);
    rc.stack[b].SetInteger(ScriptNumber::RoundHalfAway(rc.stack[b].GetNumber()));
}

void Int(S_RUNCONTEXT& rc, uint16_t) {
    const size_t b = Args(rc.stack, 1);
    rc.stack[b].SetInteger(ScriptNumber::ToInt(rc.stack[b].GetNumber()));
}

// Maps the ratio r of attack to defence to (log4(r) + 1) / 2, held between 0 and 1. Equal values
// give 0.5 and r = 2 gives 0.75. The formula itself reaches 0 at r = 0.25 and 1 at r = 4, so there
// is no jump at the limits. A defence of zero or less skips the division and gives 1.
void Kill(S_RUNCONTEXT& rc, uint16_t) {
    VALUE_STACK& st = rc.stack;
    const size_t b = Args(st, 2);
    const float attack = st[b].GetNumber(), defence = st[b + 1].GetNumber();
    float p = 1.0f;
    if (defence > 0) {
        const float r = attack / defence;
        if (r <= 0.25f)
            p = 0.0f;
        else if (r > 4.0f)
            p = 1.0f;
        else
            p = (float(std::log(double(r))) / kLn4 + 1.0f) / 2.0f;
    }
    st[b].SetNumber(p);
    DropAbove(st, b);
}

void GetRoute(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetRoute(CurrentKey(rc.scope), a[0], a[1], a[2]);
    });
}

// Both branches are already on the stack as values, so this only selects: the third value when the
// condition is zero, otherwise the second.
void If(S_RUNCONTEXT& rc, uint16_t) {
    VALUE_STACK& st = rc.stack;
    if (st.size() < 3) throw CPostfixProcException(ScriptErrors::kInternal);
    const size_t b = st.size() - 3;
    const size_t pick = st[b].GetNumber() == 0 ? b + 2 : b + 1;
    S_VARIABLE chosen = std::move(st[pick]);
    st[b] = std::move(chosen);
    DropAbove(st, b);
}

void IsFight(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.IsFight(CurrentKey(rc.scope), a[0], a[1], a[2]);
    });
}

void IsPresent(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.IsPresent(CurrentKey(rc.scope), a[0], a[1], a[2]);
    });
}

void CallExtFunc(S_RUNCONTEXT& rc, uint16_t) { ExtFunc(rc); }

void GetGroupsCount(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 1, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetGroupsCount(CurrentKey(rc.scope), a[0]);
    });
}

void CallExpand(S_RUNCONTEXT& rc, uint16_t) { Expand(rc); }

void Size(S_RUNCONTEXT& rc, uint16_t) {
    const size_t b = Args(rc.stack, 1);
    rc.stack[b] = S_VARIABLE(float(rc.stack[b].Count()));
}

void GetMassProd(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetMassProd(CurrentKey(rc.scope), a[0], a[1]);
    });
}

void GetBombing(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 1,
             [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) { return g.GetBombing(CurrentKey(rc.scope), a[0]); });
}

void GetCap(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetCap(CurrentKey(rc.scope), a[0], a[1]);
    });
}

void GetCol(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetCol(CurrentKey(rc.scope), a[0], a[1]);
    });
}

// Sorts the value in its own slot, so nothing has to be written back or dropped.
void Sort(S_RUNCONTEXT& rc, uint16_t code) {
    S_VARIABLE& v = rc.stack[Args(rc.stack, 1)];
    if (code == FN_SORT)
        v.SortAscending();
    else
        v.SortDescending();
}

// Repeats a text: "ab" and 3 give "ababab". A negative count acts as zero and gives the empty
// text. Without a scope the text stays as it was and only the count is dropped.
void Str(S_RUNCONTEXT& rc, uint16_t) {
    VALUE_STACK& st = rc.stack;
    const size_t b = Args(st, 2);
    if (rc.scope) {
        const int32_t n = std::max(0, ScriptNumber::ToInt(st[b + 1].GetNumber()));
        const std::u16string unit = st[b].GetString();
        // Dividing the limit avoids a product that could overflow. A unit of 3 characters may be
        // repeated 16777216 / 3 = 5592405 times. The test for an empty unit comes first to prevent
        // a division by zero.
        if (!unit.empty() && size_t(n) > kMaxRepeatUnits / unit.size())
            throw CPostfixProcException(ScriptErrors::kTextTooLong);
        std::u16string text;
        text.reserve(unit.size() * size_t(n));
        // An empty unit passes the limit check with any count, so the loop must end at once for
        // it.
        for (int32_t i = 0; i < n && !unit.empty(); ++i) text += unit;
        st[b].SetText(text);
    }
    DropAbove(st, b);
}

// Hands the game object the resolved variable itself, not a copy as GameCall does, and writes
// nothing back. Without a game object the value stays as it is.
void StateFromBattles(S_RUNCONTEXT& rc, uint16_t code) {
    const size_t b = Args(rc.stack, 1);
    if (IVariablesAccess* g = Game(rc.scope)) {
        const S_GAMEKEY key = CurrentKey(rc.scope);
        S_VARIABLE& value = rc.stack[b].Target();
        if (code == FN_WARSTATEFROMBATTLES)
            g->WarStateFromBattles(key, value);
        else
            g->PeaceStateFromBattles(key, value);
    }
}

// Takes no arguments, so the result is pushed and the stack grows by one. Without a console object
// nothing is pushed.
void ConsoleSize(S_RUNCONTEXT& rc, uint16_t code) {
    if (IConsoleAccess* c = Console(rc.scope)) {
        S_VARIABLE v;
        if (code == FN_GETCONSOLEWIDTH)
            c->GetWidth(v);
        else
            c->GetHeight(v);
        rc.stack.push_back(std::move(v));
    }
}

// Answers 1 or 0; without a game object the name stays in place of the answer.
void IsValidColor(S_RUNCONTEXT& rc, uint16_t) {
    const size_t b = Args(rc.stack, 1);
    if (IVariablesAccess* g = Game(rc.scope)) {
        const S_VARIABLE name = rc.stack[b];
        rc.stack[b] = S_VARIABLE(g->IsValidColor(name) ? 1.0f : 0.0f);
    }
}

void GetRacesColor(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 1, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetRacesColor(CurrentKey(rc.scope), a[0]);
    });
}

void GetMinSpeed(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetMinSpeed(CurrentKey(rc.scope), a[0], a[1]);
    });
}

void GetMaxSpeed(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetMaxSpeed(CurrentKey(rc.scope), a[0], a[1]);
    });
}

// Gives the position, counted from 1, of the n-th occurrence, or 0 when there are fewer or n is
// below 1. Occurrences may overlap: for "banana", "ana" and 2 the hits are at 1 and 3, so the
// result is 4.
void Find(S_RUNCONTEXT& rc, uint16_t) {
    VALUE_STACK& st = rc.stack;
    const size_t b = Args(st, 3);
    const std::u16string text = st[b].GetString();
    const std::u16string sought = st[b + 1].GetString();
    const int32_t n = ScriptNumber::ToInt(st[b + 2].GetNumber());
    int32_t result = 0;
    if (n > 0) {
        size_t from = 0;
        size_t hit = std::u16string::npos;
        for (int32_t i = 0; i < n; ++i) {
            // Reached only with an empty search text, whose match at the very end puts from one
            // past the length. "ab" has three such matches, so asking for a fourth gives 0.
            if (from > text.size()) {
                hit = std::u16string::npos;
                break;
            }
            hit = text.find(sought, from);
            if (hit == std::u16string::npos) break;
            from = hit + 1;
        }
        if (hit != std::u16string::npos) result = int32_t(hit) + 1;
    }
    st[b].SetInteger(result);
    DropAbove(st, b);
}

// Listed in the vocabulary, but does nothing.
void GetPlanetInfo(S_RUNCONTEXT&, uint16_t) {}

void GetPredominateRace(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 1, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.GetPredominateRace(CurrentKey(rc.scope), a[0]);
    });
}

void IsPresentOnPlanet(S_RUNCONTEXT& rc, uint16_t) {
    GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
        return g.IsPresentOnPlanet(CurrentKey(rc.scope), a[0], a[1], a[2]);
    });
}

void CallMethod(S_RUNCONTEXT& rc, uint16_t) { Method(rc); }

// Several codes may share one body, which then tells them apart by the code it is passed.
struct S_FUNCTIONBODY {
    uint16_t code;
    FunctionBody run;
};

// Every system function by its code; codes without a body do nothing.
constexpr S_FUNCTIONBODY kBodies[] = {
    {FN_RANGE, Range},
    {FN_LEFT, LeftRight},
    {FN_RIGHT, LeftRight},
    {FN_MID, Mid},
    {FN_LEN, Len},
    {FN_GETPLANET, GetPlanet},
    {FN_CURRENTPLANET, CurrentPlanet},
    {FN_GETRACE, GetRace},
    {FN_GETSHIPTYPE, GetShipType},
    {FN_GETGROUP, GetGroup},
    {FN_GETSCIENCE, GetScience},
    {FN_SIN, MathFunction<Sin>},
    {FN_SINH, MathFunction<Sinh>},
    {FN_ASIN, MathFunction<Asin>},
    {FN_COS, MathFunction<Cos>},
    {FN_COSH, MathFunction<Cosh>},
    {FN_ACOS, MathFunction<Acos>},
    {FN_TAN, MathFunction<Tan>},
    {FN_TANH, MathFunction<Tanh>},
    {FN_ATAN, MathFunction<Atan>},
    {FN_POW, Pow},
    {FN_EXP, MathFunction<Exp>},
    {FN_LOG, MathFunction<Log>},
    {FN_LOG10, MathFunction<Log10>},
    {FN_SQRT, MathFunction<Sqrt>},
    {FN_CHOICE, Choice},
    {FN_SIGN, Sign},
    {FN_ABS, Abs},
    {FN_MKUPR, MakeCase},
    {FN_MKLWR, MakeCase},
    {FN_GETRACEMASS, GetRaceMass},
    {FN_FILTER, CallFilter},
    {FN_ROUND, Round},
    {FN_INT, Int},
    {FN_KILL, Kill},
    {FN_GETROUTE, GetRoute},
    {FN_IF, If},
    {FN_ISFIGHT, IsFight},
    {FN_ISPRESENT, IsPresent},
    {FN_EXTFUNC, CallExtFunc},
    {FN_GETGROUPSCOUNT, GetGroupsCount},
    {FN_EXPAND, CallExpand},
    {FN_SIZE, Size},
    {FN_GETMASSPROD, GetMassProd},
    {FN_GETBOMBING, GetBombing},
    {FN_GETCAP, GetCap},
    {FN_GETCOL, GetCol},
    {FN_SORT, Sort},
    {FN_SORTD, Sort},
    {FN_STR, Str},
    {FN_WARSTATEFROMBATTLES, StateFromBattles},
    {FN_PEACESTATEFROMBATTLES, StateFromBattles},
    {FN_GETCONSOLEWIDTH, ConsoleSize},
    {FN_GETCONSOLEHEIGHT, ConsoleSize},
    {FN_ISVALIDCOLOR, IsValidColor},
    {FN_GETRACESCOLOR, GetRacesColor},
    {FN_GETMINSPEED, GetMinSpeed},
    {FN_GETMAXSPEED, GetMaxSpeed},
    {FN_FIND, Find},
    {FN_GETPLANETINFO, GetPlanetInfo},
    {FN_GETPREDOMINATERACE, GetPredominateRace},
    {FN_ISPRESENTONPLANET, IsPresentOnPlanet},
    {FN_METHOD, CallMethod},
};

// The bodies by code, for a look-up without a search.
struct FunctionTable {
    // The size rests on FN_METHOD being the highest code in kBodies. As the table is a constant, a
    // higher one would stop the build instead of writing past the array. Codes not listed stay
    // null.
    FunctionBody byCode[FN_METHOD + 1] = {};
    constexpr FunctionTable() {
        for (const S_FUNCTIONBODY& b : kBodies) byCode[b.code] = b.run;
    }
};
// Built at compile time, so it is ready before any other initialisation and can be read from
// several threads without a lock.
constexpr FunctionTable kTable;

}  // namespace

// The range test must come first, as it guards the index.
bool HasSystemFunction(uint16_t code) { return code <= FN_METHOD && kTable.byCode[code]; }

// A code without a body leaves the stack untouched. The argument count is not consulted, since
// each body settles for itself how many values it takes. Exceptions from the bodies pass straight
// to the caller.
void CallSystemFunction(S_RUNCONTEXT& rc, uint16_t code, int32_t) {
    if (code <= FN_METHOD && kTable.byCode[code]) kTable.byCode[code](rc, code);
}

}  // namespace ScriptRuntime

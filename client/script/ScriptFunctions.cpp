// What each system function does when its call token runs.
#include <QChar>
#include <cmath>

#include "client/foundation/Text.h"
#include "client/script/CompiledExpression.h"
#include "client/script/ConsoleAccess.h"
#include "client/script/ObjectsAccess.h"
#include "client/script/PostfixProcException.h"
#include "client/script/ScriptGlobals.h"
#include "client/script/ScriptNumber.h"
#include "client/script/ScriptRuntime.h"
#include "client/script/SystemFunctions.h"
#include "client/script/UserFunctions.h"
#include "client/script/VariablesAccess.h"
#include "platform/Event.h"

namespace {

// The longest text str may build, in UTF-16 units.
constexpr size_t kMaxRepeatUnits = size_t(1) << 24;

const float kLn4 = float(std::log(4.0));

// Removes the arguments above the first; the result is then written there.
void DropAbove(VALUE_STACK& st, size_t base) {
    while (st.size() > base + 1) st.pop_back();
}

using MathFn = double (*)(double);

template <typename F>
void GameCall(S_RUNCONTEXT& rc, int32_t argc, F&& call) {
    VALUE_STACK& st = rc.stack;
    ScriptRuntime::Require(st, size_t(argc));
    const size_t base = st.size() - size_t(argc);
    IVariablesAccess* game = ScriptRuntime::Game(rc.scope);
    if (game) {
        std::vector<S_VARIABLE> args(st.begin() + std::ptrdiff_t(base), st.end());
        S_VARIABLE result = call(*game, args);
        st[base] = std::move(result);
    }
    DropAbove(st, base);
}

std::u16string MapCase(const std::u16string& s, bool upper) {
    std::u16string out(s);
    for (auto& c : out) c = upper ? QChar(c).toUpper().unicode() : QChar(c).toLower().unicode();
    return out;
}

void Expand(S_RUNCONTEXT& rc) {
    VALUE_STACK& st = rc.stack;
    if (st.size() < 2) throw CPostfixProcException(ScriptErrors::kInternal);
    if (!rc.scope) {
        st.pop_back();
        return;
    }
    S_VARIABLE item = std::move(st.back());
    st.pop_back();
    S_VARIABLE& array = st.back();
    const S_VARIABLE& direct = array.Reference() ? *array.Reference() : array;
    if (direct.Kind() == VK_OBJECT) {
        IObjectsAccess* obj = ScriptRuntime::ObjectsOf(array);
        if (!obj) throw CPostfixProcException(ScriptErrors::kInternal);
        S_VARIABLE result;
        obj->GetItem(result, item);
        array = std::move(result);
        return;
    }
    std::u16string name = array.GetString();
    if (name.find(u'.') == std::u16string::npos) {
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
        S_VARIABLE below = std::move(st[st.size() - 2]);
        st.erase(st.end() - 2);
        obj = ScriptRuntime::ObjectsOf(below);
    } else {
        if (parts.empty()) throw CPostfixProcException(ScriptErrors::kInternal);
        obj = ScriptRuntime::ObjectsOf((*rc.scope)[parts[0]]);
        first = 1;
    }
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
        if (i == 0) throw CPostfixProcException(ScriptErrors::kMethodOnNonObject);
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
        parts.erase(parts.begin());
    }
    if (!obj || parts.empty()) throw CPostfixProcException(ScriptErrors::kMethodOnNonObject);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        S_VARIABLE member;
        obj->GetMember(member, parts[i]);
        obj = ScriptRuntime::ObjectsOf(member);
        if (!obj) throw CPostfixProcException(ScriptErrors::kMethodOnNonObject);
    }
    const std::u16string& name = parts.back();
    int n = obj->GetMethodParamCount(name);
    VARIABLE_LIST args;
    for (int i = 0; i < n; ++i) {
        st.pop_back();
        if (st.empty()) throw CPostfixProcException(ScriptErrors::kInternal);
        args.push_back(st.back());
    }
    S_VARIABLE result;
    obj->CallMethod(result, name, args);
    st.back() = std::move(result);
}

void ExtFunc(S_RUNCONTEXT& rc) {
    VALUE_STACK& st = rc.stack;
    ScriptRuntime::Require(st, 1);
    std::u16string name = st.back().GetString();
    IUserFunctions* store = GetUserFunctions();
    std::unique_ptr<IUserFunction> fn = store ? store->Take(name) : nullptr;
    if (!fn) throw CPostfixProcException(ScriptErrors::kFunctionName);
    if (!fn->IsCallable() || !rc.scope) return;
    int n = fn->ParamCount();
    std::vector<S_VARIABLE> args;
    for (int i = 0; i < n; ++i) {
        st.pop_back();
        if (st.empty()) return;
        args.insert(args.begin(), st.back());
    }
    IVariablesAccess* game = ScriptRuntime::Game(rc.scope);
    if (!game) return;
    VARIABLE_SCOPE scope;
    game->InitContext(*rc.scope, scope);
    CEvent ownStop;
    CEvent& stop = rc.stop ? *rc.stop : ownStop;
    S_VARIABLE result;
    {
        ScriptRuntime::CNestingGuard guard;
        fn->Run(scope, rc.context, rc.tableId, args, stop, result);
    }
    st.back() = std::move(result);
}

void Filter(S_RUNCONTEXT& rc) {
    if (rc.stack.empty()) throw CPostfixProcException(ScriptErrors::kFilterName);
    S_VARIABLE& arg = rc.stack.back();
    S_COMPILEDEXPRESSION filter;
    if (!CopyTableFilter(rc.tableId, WStringToCString(arg.GetString()), filter)) return;
    if (filter.m_text.empty() || !filter.IsCompiled()) return;
    VALUE_STACK fresh;
    std::u16string text = filter.EvaluateToString(fresh, rc.context, rc.tableId, rc.stop, rc.scope);
    if (ScriptRuntime::CNestingGuard::Aborting()) throw CPostfixProcException(ScriptErrors::kRecursion);
    rc.stack.back().SetText(text);
}

}  // namespace

namespace ScriptRuntime {

void Require(const VALUE_STACK& stack, size_t n) {
    if (stack.size() < n) throw CPostfixProcException(ScriptErrors::kStackEmpty);
}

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

S_GAMEKEY CurrentKey(VARIABLE_SCOPE* scope) {
    S_GAMEKEY key(0, 0, {});
    if (!scope) return key;
    auto number = [&](const char16_t* name) -> uint16_t {
        auto it = scope->find(name);
        if (it == scope->end()) return 0;
        S_VARIABLE copy = it->second;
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

IObjectsAccess* ObjectsOf(const S_VARIABLE& v) { return dynamic_cast<IObjectsAccess*>(v.GetObject()); }

const std::u16string& TextOf(S_VARIABLE& v, std::u16string& scratch) {
    S_VARIABLE& t = v.Target();
    if (t.Kind() == VK_NUMBER) t.ToText();
    if (t.Kind() == VK_STRING) return t.Text();
    scratch = v.GetString();
    return scratch;
}

void CallSystemFunction(S_RUNCONTEXT& rc, uint16_t code, int32_t argc) {
    VALUE_STACK& st = rc.stack;
    auto args = [&](size_t n) -> size_t {
        Require(st, n);
        return st.size() - n;
    };
    auto math1 = [&](MathFn fn) {
        size_t b = args(1);
        st[b].SetNumber(float(fn(double(st[b].GetNumber()))));
    };
    switch (code) {
        case 1:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetRange(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case 2:
        case 3: {
            size_t b = args(2);
            int32_t n = ScriptNumber::ToInt(st[b + 1].GetNumber());
            std::u16string text = st[b].GetString();
            if (n >= 0 && size_t(n) < text.size())
                text = code == 2 ? text.substr(0, size_t(n)) : text.substr(text.size() - size_t(n));
            st[b].SetText(text);
            DropAbove(st, b);
            return;
        }
        case 4: {
            size_t b = args(3);
            std::u16string text = st[b].GetString();
            if (!text.empty()) {
                const int64_t len = int64_t(text.size());
                int64_t p = int64_t(ScriptNumber::ToInt(st[b + 1].GetNumber())) - 1;
                if (p < 0) p = 0;
                if (p > len - 1) p = len - 1;
                int64_t s = ScriptNumber::ToInt(st[b + 2].GetNumber());
                if (s < 1) s = 1;
                if (p + s >= len) s = len - p;
                st[b].SetText(text.substr(size_t(p), size_t(s)));
            }
            DropAbove(st, b);
            return;
        }
        case 5: {
            Require(st, 1);
            std::u16string scratch;
            float n = float(TextOf(st.back(), scratch).size());
            st.back() = S_VARIABLE(n);
            return;
        }
        case 6:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetPlanet(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case 7:
            GameCall(rc, 1, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) { return g.GetCurrentPlanet(a[0]); });
            return;
        case 8:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetRace(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case 9:
            GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetShipType(CurrentKey(rc.scope), a[0], a[1], a[2]);
            });
            return;
        case 10:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetGroup(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case 11:
            GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetScience(CurrentKey(rc.scope), a[0], a[1], a[2]);
            });
            return;
        case 12:
            math1([](double x) { return std::sin(x); });
            return;
        case 13:
            math1([](double x) { return std::sinh(x); });
            return;
        case 14:
            math1([](double x) { return std::asin(x); });
            return;
        case 15:
            math1([](double x) { return std::cos(x); });
            return;
        case 16:
            math1([](double x) { return std::cosh(x); });
            return;
        case 17:
            math1([](double x) { return std::acos(x); });
            return;
        case 18:
            math1([](double x) { return std::tan(x); });
            return;
        case 19:
            math1([](double x) { return std::tanh(x); });
            return;
        case 20:
            math1([](double x) { return std::atan(x); });
            return;
        case 21: {
            size_t b = args(2);
            double base = st[b].GetNumber(), exponent = st[b + 1].GetNumber();
            st[b].SetNumber(float(std::pow(base, exponent)));
            DropAbove(st, b);
            return;
        }
        case 22:
            math1([](double x) { return std::exp(x); });
            return;
        case 23:
            math1([](double x) { return std::log(x); });
            return;
        case 24:
            math1([](double x) { return std::log10(x); });
            return;
        case 25:
            math1([](double x) { return std::sqrt(x); });
            return;
        case 26: {
            size_t b = args(4);
            float n = st[b].GetNumber();
            size_t pick = n == 0 ? b + 2 : (n > 0 ? b + 3 : b + 1);
            S_VARIABLE chosen = std::move(st[pick]);
            st[b] = std::move(chosen);
            DropAbove(st, b);
            return;
        }
        case 27: {
            size_t b = args(1);
            float v = st[b].GetNumber();
            st[b].SetNumber(v == 0 ? 0.0f : (v > 0 ? 1.0f : -1.0f));
            return;
        }
        case 28: {
            size_t b = args(1);
            float v = st[b].GetNumber();
            st[b].SetNumber(v > 0 ? v : -v);
            return;
        }
        case 29:
        case 30: {
            size_t b = args(1);
            st[b].SetText(MapCase(st[b].GetString(), code == 29));
            return;
        }
        case 31:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetRaceMass(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case FN_FILTER:
            Filter(rc);
            return;
        case 33: {
            size_t b = args(1);
            st[b].SetInteger(ScriptNumber::RoundHalfAway(st[b].GetNumber()));
            return;
        }
        case 34: {
            size_t b = args(1);
            st[b].SetInteger(ScriptNumber::ToInt(st[b].GetNumber()));
            return;
        }
        case 35: {
            size_t b = args(2);
            float attack = st[b].GetNumber(), defence = st[b + 1].GetNumber();
            float p = 1.0f;
            if (defence > 0) {
                float r = attack / defence;
                if (r <= 0.25f)
                    p = 0.0f;
                else if (r > 4.0f)
                    p = 1.0f;
                else
                    p = (float(std::log(double(r))) / kLn4 + 1.0f) / 2.0f;
            }
            st[b].SetNumber(p);
            DropAbove(st, b);
            return;
        }
        case 36:
            GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetRoute(CurrentKey(rc.scope), a[0], a[1], a[2]);
            });
            return;
        case FN_IF: {
            if (st.size() < 3) throw CPostfixProcException(ScriptErrors::kInternal);
            size_t b = st.size() - 3;
            size_t pick = st[b].GetNumber() == 0 ? b + 2 : b + 1;
            S_VARIABLE chosen = std::move(st[pick]);
            st[b] = std::move(chosen);
            DropAbove(st, b);
            return;
        }
        case 38:
            GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.IsFight(CurrentKey(rc.scope), a[0], a[1], a[2]);
            });
            return;
        case 39:
            GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.IsPresent(CurrentKey(rc.scope), a[0], a[1], a[2]);
            });
            return;
        case FN_EXTFUNC:
            ExtFunc(rc);
            return;
        case 41:
            GameCall(rc, 1, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetGroupsCount(CurrentKey(rc.scope), a[0]);
            });
            return;
        case FN_EXPAND:
            Expand(rc);
            return;
        case 43: {
            size_t b = args(1);
            st[b] = S_VARIABLE(float(st[b].Count()));
            return;
        }
        case 44:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetMassProd(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case 45:
            GameCall(rc, 1, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetBombing(CurrentKey(rc.scope), a[0]);
            });
            return;
        case 46:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetCap(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case 47:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetCol(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case 48:
            st[args(1)].SortAscending();
            return;
        case 49:
            st[args(1)].SortDescending();
            return;
        case 50: {
            size_t b = args(2);
            if (rc.scope) {
                int32_t n = std::max(0, ScriptNumber::ToInt(st[b + 1].GetNumber()));
                std::u16string unit = st[b].GetString();
                if (!unit.empty() && size_t(n) > kMaxRepeatUnits / unit.size())
                    throw CPostfixProcException(ScriptErrors::kTextTooLong);
                std::u16string text;
                text.reserve(unit.size() * size_t(n));
                for (int32_t i = 0; i < n && !unit.empty(); ++i) text += unit;
                st[b].SetText(text);
            }
            DropAbove(st, b);
            return;
        }
        case 51:
        case 52: {
            size_t b = args(1);
            if (IVariablesAccess* g = Game(rc.scope)) {
                S_GAMEKEY key = CurrentKey(rc.scope);
                S_VARIABLE& value = st[b].Target();
                if (code == 51)
                    g->WarStateFromBattles(key, value);
                else
                    g->PeaceStateFromBattles(key, value);
            }
            return;
        }
        case 53:
        case 54: {
            if (IConsoleAccess* c = Console(rc.scope)) {
                S_VARIABLE v;
                if (code == 53)
                    c->GetWidth(v);
                else
                    c->GetHeight(v);
                st.push_back(std::move(v));
            }
            return;
        }
        case 55: {
            size_t b = args(1);
            if (IVariablesAccess* g = Game(rc.scope)) {
                S_VARIABLE name = st[b];
                st[b] = S_VARIABLE(g->IsValidColor(name) ? 1.0f : 0.0f);
            }
            return;
        }
        case 56:
            GameCall(rc, 1, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetRacesColor(CurrentKey(rc.scope), a[0]);
            });
            return;
        case 57:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetMinSpeed(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case 58:
            GameCall(rc, 2, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetMaxSpeed(CurrentKey(rc.scope), a[0], a[1]);
            });
            return;
        case 59: {
            size_t b = args(3);
            std::u16string text = st[b].GetString();
            std::u16string sought = st[b + 1].GetString();
            int32_t n = ScriptNumber::ToInt(st[b + 2].GetNumber());
            int32_t result = 0;
            if (n > 0) {
                size_t from = 0;
                size_t hit = std::u16string::npos;
                for (int32_t i = 0; i < n; ++i) {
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
            return;
        }
        case 60:
            return;
        case 61:
            GameCall(rc, 1, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.GetPredominateRace(CurrentKey(rc.scope), a[0]);
            });
            return;
        case 62:
            GameCall(rc, 3, [&](IVariablesAccess& g, std::vector<S_VARIABLE>& a) {
                return g.IsPresentOnPlanet(CurrentKey(rc.scope), a[0], a[1], a[2]);
            });
            return;
        case FN_METHOD:
            Method(rc);
            return;
        default:
            (void)argc;
            return;
    }
}

}  // namespace ScriptRuntime

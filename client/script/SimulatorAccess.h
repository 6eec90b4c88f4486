#pragma once
// Script containers over the battle simulator's records: a vector shown as an
// array with a cursor (CArrayWithObjectsAccess) and a map of sides shown with
// lookup by side letters (CMapWithObjectsAccess), plus the side letters and
// relation state names scripts see. A container points at the vector or map it
// shows and does not own it; its elements must be script objects
// (IObjectsAccess) and must stay where they are while a script run holds the
// answers. The cursor has no lock: one container serves one run at a time.
#include <QChar>
#include <cstdint>
#include <map>
#include <string>

#include "client/script/NameTables.h"
#include "client/script/ObjectsAccess.h"
#include "client/script/PostfixProcException.h"

// Side numbers as letters: 0 A ... 25 Z, 26 AA, 27 AB, 52 BA, 255 IV.
struct CSimulatorSideConverter {
    static std::u16string ToText(uint8_t side);
    // Empty gives 0; one letter its place (A 0); longer texts read their first
    // two characters upper-cased; the result is taken modulo 256.
    static uint8_t FromText(const std::u16string& text);
};

// "war" for 1, "peace" for 0, 2 and 3, empty for any other state.
std::u16string SimulatorRelationStateName(int32_t state);

namespace SimulatorAccessDetail {
const NameTables::NameToCode& ArrayMembers();
const NameTables::NameToCode& ArrayMethods();
const NameTables::NameToCode& MapMembers();
const NameTables::NameToCode& MapMethods();
// The table's code of the name; throws the given reason when it is missing.
int32_t Code(const NameTables::NameToCode& table, const std::u16string& name, const char* reason);
void NamesArray(S_VARIABLE& result, const NameTables::NameToCode& table);
void SignaturesArray(S_VARIABLE& result, const NameTables::NameToCode& table, int (*params)(int32_t));
int ArrayParams(int32_t code);
int MapParams(int32_t code);
}  // namespace SimulatorAccessDetail

// A vector of script objects with a cursor. N: the element kind for scripts
// (1 relation, 3 group in simulator).
template <typename Vector, int N>
class CArrayWithObjectsAccess : public IObjectsAccess {
public:
    explicit CArrayWithObjectsAccess(Vector* vector) : m_vector(vector) {}

    void GetMembers(S_VARIABLE& result) override {
        SimulatorAccessDetail::NamesArray(result, SimulatorAccessDetail::ArrayMembers());
    }
    void GetMethods(S_VARIABLE& result) override {
        SimulatorAccessDetail::SignaturesArray(result, SimulatorAccessDetail::ArrayMethods(),
                                               &SimulatorAccessDetail::ArrayParams);
    }
    void GetMember(S_VARIABLE& result, const std::u16string& name) override {
        const size_t size = m_vector->size();
        switch (
            SimulatorAccessDetail::Code(SimulatorAccessDetail::ArrayMembers(), name, ScriptErrors::kInvalidMember)) {
            case 0:
                result = S_VARIABLE(float(size));
                return;
            case 1:
                result = m_cursor < size ? Element(m_cursor) : S_VARIABLE(0.0f);
                return;
            case 2:
                result = S_VARIABLE(m_cursor >= size ? 1.0f : 0.0f);
                return;
            case 3:
                result = S_VARIABLE(m_cursor == 0 ? 1.0f : 0.0f);
                return;
            case 4:
                result = S_VARIABLE(size == 0 ? 1.0f : 0.0f);
                return;
            default:
                throw CPostfixProcException(ScriptErrors::kInternal);
        }
    }
    void CallMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args) override {
        const int32_t code =
            SimulatorAccessDetail::Code(SimulatorAccessDetail::ArrayMethods(), name, ScriptErrors::kInvalidMethod);
        if (int(args.size()) != SimulatorAccessDetail::ArrayParams(code))
            throw CPostfixProcException(ScriptErrors::kInvalidParamCount);
        const size_t size = m_vector->size();
        switch (code) {
            case 0:
                m_cursor = 0;
                result = size ? Element(0) : S_VARIABLE(0.0f);
                return;
            case 1:
                m_cursor = unsigned(size);
                result = S_VARIABLE(0.0f);
                return;
            case 2:
                if (m_cursor < size) {
                    result = Element(m_cursor);
                    ++m_cursor;
                } else {
                    result = S_VARIABLE(0.0f);
                }
                return;
            case 3:
                if (m_cursor > 0) {
                    if (m_cursor > size) m_cursor = unsigned(size);  // the vector shrank since
                    --m_cursor;
                    result = m_cursor < size ? Element(m_cursor) : S_VARIABLE(0.0f);
                } else {
                    result = S_VARIABLE(0.0f);
                }
                return;
            default:
                throw CPostfixProcException(ScriptErrors::kInternal);
        }
    }
    int GetMethodParamCount(const std::u16string& name) override {
        return SimulatorAccessDetail::ArrayParams(
            SimulatorAccessDetail::Code(SimulatorAccessDetail::ArrayMethods(), name, ScriptErrors::kInvalidMethod));
    }
    // Position counted from 1 (0 also gives the first), rounded half up; a
    // negative position or one past the end gives the last element.
    void GetItem(S_VARIABLE& result, S_VARIABLE& index) override {
        const size_t size = m_vector->size();
        if (!size) {
            result = S_VARIABLE(0.0f);
            return;
        }
        const float x = index.GetNumber();
        const int64_t rounded = x < 0 ? -1 : int64_t(double(x) + 0.5);
        const size_t position = rounded < 0 || size_t(rounded) > size ? size : (rounded == 0 ? 1 : size_t(rounded));
        result = Element(position - 1);
    }
    bool IsContainer() override { return true; }
    int GetObjectType() override { return N; }

    unsigned Cursor() const { return m_cursor; }

private:
    S_VARIABLE Element(size_t i) { return S_VARIABLE(static_cast<IBasicAccess*>(&(*m_vector)[i])); }

    Vector* m_vector;
    unsigned m_cursor = 0;
};

// A map of script objects by a key that scripts write as text. N: the element
// kind (2 side); Converter turns keys to and from text.
template <typename Map, int N, typename Converter>
class CMapWithObjectsAccess : public IObjectsAccess {
public:
    explicit CMapWithObjectsAccess(Map* map) : m_map(map) {}

    void GetMembers(S_VARIABLE& result) override {
        SimulatorAccessDetail::NamesArray(result, SimulatorAccessDetail::MapMembers());
    }
    void GetMethods(S_VARIABLE& result) override {
        SimulatorAccessDetail::SignaturesArray(result, SimulatorAccessDetail::MapMethods(),
                                               &SimulatorAccessDetail::MapParams);
    }
    void GetMember(S_VARIABLE& result, const std::u16string& name) override {
        switch (SimulatorAccessDetail::Code(SimulatorAccessDetail::MapMembers(), name, ScriptErrors::kInvalidMember)) {
            case 0:
                result = S_VARIABLE(float(m_map->size()));
                return;
            case 5: {
                result = S_VARIABLE(VK_ARRAY);
                auto& elements = result.GetElements();
                elements.clear();
                for (auto& entry : *m_map) elements.push_back(Converter::ToText(entry.first));
                return;
            }
            default:
                throw CPostfixProcException(ScriptErrors::kInternal);
        }
    }
    void CallMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args) override {
        const int32_t code =
            SimulatorAccessDetail::Code(SimulatorAccessDetail::MapMethods(), name, ScriptErrors::kInvalidMethod);
        if (int(args.size()) != SimulatorAccessDetail::MapParams(code))
            throw CPostfixProcException(ScriptErrors::kInvalidParamCount);
        if (code != 4) throw CPostfixProcException(ScriptErrors::kInternal);
        auto it = m_map->find(Converter::FromText(args[0].GetString()));
        result = it == m_map->end() ? S_VARIABLE(0.0f) : S_VARIABLE(static_cast<IBasicAccess*>(&it->second));
    }
    int GetMethodParamCount(const std::u16string& name) override {
        return SimulatorAccessDetail::MapParams(
            SimulatorAccessDetail::Code(SimulatorAccessDetail::MapMethods(), name, ScriptErrors::kInvalidMethod));
    }
    void GetItem(S_VARIABLE& result, S_VARIABLE& index) override {
        auto it = m_map->find(Converter::FromText(index.GetString()));
        if (it == m_map->end()) throw CPostfixProcException("Invalid key.");
        result = S_VARIABLE(static_cast<IBasicAccess*>(&it->second));
    }
    bool IsContainer() override { return true; }
    int GetObjectType() override { return N; }

private:
    Map* m_map;
};

/*
 * Builds the console's object tree by asking script objects for their method and member names and
 * descending into members that are objects themselves. Describe makes one node per root and hands
 * it to DescribeValue, which recurses with a depth count as its only guard against cycles.
 * ProgramObjects supplies the registries that Describe can read.
 */
#include "client/console/ConsoleObjectsModel.h"

#include "client/records/SimulatorsOptimizationContext.h"
#include "client/script/ObjectsAccess.h"
#include "client/script/PostfixProcException.h"

namespace ConsoleObjectsModel {

namespace {

// Appends to out, methods before members. With kMaxDepth 8, a root's own description is depth 0
// and the last one filled in is depth 7; an object below that still gets its node, but no
// children. A value holding no object adds nothing.
void DescribeValue(const S_SCRIPTOBJECTS& objects, const S_VARIABLE& value, std::vector<S_OBJECTNODE>& out, int depth) {
    if (depth >= kMaxDepth) return;
    auto* object = dynamic_cast<IObjectsAccess*>(value.Target().GetObject());
    if (!object) return;
    try {
        S_VARIABLE methods;
        object->GetMethods(methods);
        for (const auto& name : methods.GetElements()) out.push_back({name, {}});
        S_VARIABLE members;
        object->GetMembers(members);
        for (const auto& name : members.GetElements()) {
            S_VARIABLE member;
            try {
                object->GetMember(member, name);
            } catch (const CPostfixProcException&) {
                // A member that cannot be read now is still listed by name.
            }
            auto* nested = dynamic_cast<IObjectsAccess*>(member.Target().GetObject());
            if (!nested) {
                out.push_back({name, {}});
                continue;
            }
            S_OBJECTNODE node{nested->IsContainer() ? name + u"[]" : name, {}};
            // The sample comes from the nested object's type number, whether or not it is a
            // container: for type 2 in ProgramObjects the first child is "Side (item)", followed
            // by the object's own methods and members.
            auto type = objects.elementTypes.find(nested->GetObjectType());
            if (type != objects.elementTypes.end()) {
                S_OBJECTNODE item{type->second.first + u" (item)", {}};
                DescribeValue(objects, type->second.second, item.children, depth + 1);
                node.children.push_back(std::move(item));
            }
            DescribeValue(objects, member, node.children, depth + 1);
            out.push_back(std::move(node));
        }
    } catch (const CPostfixProcException&) {
        // An object that refuses to describe itself shows what was gathered.
    }
}

}  // namespace

std::vector<S_OBJECTNODE> Describe(const S_SCRIPTOBJECTS& objects) {
    std::vector<S_OBJECTNODE> roots;
    for (const auto& [name, value] : objects.roots) {
        S_OBJECTNODE node{name, {}};
        DescribeValue(objects, value, node.children, 0);
        roots.push_back(std::move(node));
    }
    return roots;
}

const S_SCRIPTOBJECTS& ProgramObjects() {
    static CSimulatorsOptimizationContext context;
    static S_SIMULATOR_RELATION relation;
    static CSimulatorSide side;
    static S_GROUPINSIMULATOR group;
    // Declared after the records its values point at, so it is destroyed before them.
    static const S_SCRIPTOBJECTS objects = [] {
        const auto object = [](IBasicAccess* o) { return S_VARIABLE(o); };
        S_SCRIPTOBJECTS o;
        o.roots.emplace_back(u"BattleSimulators context", object(&context));
        o.elementTypes[1] = {u"Relation", object(&relation)};
        o.elementTypes[2] = {u"Side", object(&side)};
        o.elementTypes[3] = {u"Group in simulator", object(&group)};
        return o;
    }();
    return objects;
}

}  // namespace ConsoleObjectsModel

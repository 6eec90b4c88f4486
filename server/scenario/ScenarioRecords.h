#pragma once
// The records of a scenario's races and custom planets. Each loads itself from
// the current node of a storage and saves itself into a node, by fixed key
// names that are the scenario format; none of them knows the back end. They
// are nested in CScenario through this base (SCENARIO::CScenario::Race, ...).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/scenario/StorageAccess.h"

namespace SCENARIO {

struct ScenarioRecords {
    class Point {
    public:
        Point() = default;
        Point(double x, double y) : X(x), Y(y) {}
        virtual ~Point() = default;
        virtual bool Load(IStorageAccess& storage);
        virtual bool Save(IStorageAccess& storage) const;

        double X = 0;
        double Y = 0;
    };

    class TechLevel {
    public:
        TechLevel() = default;
        TechLevel(double drive, double weapons, double shields, double cargo)
            : drive(drive), weapons(weapons), shields(shields), cargo(cargo) {}
        virtual ~TechLevel() = default;
        virtual bool Load(IStorageAccess& storage);
        virtual bool Save(IStorageAccess& storage) const;
        bool operator==(const TechLevel& o) const {
            return drive == o.drive && weapons == o.weapons && shields == o.shields && cargo == o.cargo;
        }

        double drive = 1;
        double weapons = 1;
        double shields = 1;
        double cargo = 1;
    };

    class Race : public TechLevel, public Point {
    public:
        // A factor and an addend per technology; neutral by default.
        struct TechModifier {
            TechLevel factors{1, 1, 1, 1};
            TechLevel addends{0, 0, 0, 0};
            void Load(IStorageAccess& storage);
            void Save(IStorageAccess& storage) const;
            bool operator==(const TechModifier& o) const { return factors == o.factors && addends == o.addends; }
        };

        // A ship design; its name is the key of the race's map.
        struct ShipType {
            double drive = 0;
            double weapons = 0;
            double shields = 0;
            double cargo = 0;
            int32_t arm = 0;
            void Load(IStorageAccess& storage);
            void Save(IStorageAccess& storage) const;
            bool operator==(const ShipType& o) const {
                return drive == o.drive && weapons == o.weapons && shields == o.shields && cargo == o.cargo &&
                       arm == o.arm;
            }
        };

        // The design of a hero: a ship design with a kind and two modifiers.
        struct HeroesType : ShipType {
            uint8_t kind = 0;  // HeroesTypeKinds
            TechModifier to_friends;
            TechModifier to_enemies;
            void Load(IStorageAccess& storage);
            void Save(IStorageAccess& storage) const;
            bool operator==(const HeroesType& o) const {
                return ShipType::operator==(o) && kind == o.kind && to_friends == o.to_friends &&
                       to_enemies == o.to_enemies;
            }
        };

        // Ships of one design placed at the start.
        class Group : public TechLevel {
        public:
            bool Load(IStorageAccess& storage) override;
            bool Save(IStorageAccess& storage) const override;
            // Checks against the race's designs; raise CScenarioException on the first fault.
            void CheckShipType(const std::map<std::string, ShipType>& shipTypes) const;
            void CheckHeroesType(const std::map<std::string, HeroesType>& heroesTypes) const;
            bool operator==(const Group& o) const {
                return TechLevel::operator==(o) && name == o.name && num == o.num && cargo_weight == o.cargo_weight &&
                       cargo_type == o.cargo_type && location == o.location;
            }

            std::string name;  // a ship type (for a hero: a heroes type) of the race
            int32_t num = 0;
            double cargo_weight = 0;
            int32_t cargo_type = 3;  // g_CargoKindNames; 3 is empty
            int32_t location = 0;
        };

        class Hero : public Group {
        public:
            bool Load(IStorageAccess& storage) override;
            bool Save(IStorageAccess& storage) const override;
            bool operator==(const Hero& o) const {
                return Group::operator==(o) && kind == o.kind && to_friends == o.to_friends &&
                       to_enemies == o.to_enemies;
            }

            uint8_t kind = 0;  // HeroKinds
            TechModifier to_friends;
            TechModifier to_enemies;
        };

        Race() = default;
        bool Load(IStorageAccess& storage) override;
        bool Save(IStorageAccess& storage) const override;

        bool IsEmptySlot() const { return type == 0; }
        void SetPlayer(const std::string& playerName, const std::string& playerPassword);

        // Every stored field; the position and the team number are not stored.
        bool SameStoredFields(const Race& o) const;

        int32_t id = 0;
        int32_t team = -1;
        int32_t type = 0;  // g_RaceSlotTypes: 0 empty slot, 1 automated, 2 human
        std::string name;
        std::string address;
        std::string teamname;
        std::string password;
        std::string archive;
        std::string codepage;
        std::string role_state;
        std::map<std::string, TechLevel> sciences;
        std::map<std::string, ShipType> shiptypes;
        std::vector<Group> groups;
        std::map<std::string, HeroesType> heroestypes;
        std::vector<Hero> heroes;
    };

    // Finds a race by exact name and, when a password text is given, requires
    // it to equal the race's name, "_" and the race's password joined.
    class RaceMatch {
    public:
        explicit RaceMatch(std::string name) : m_name(std::move(name)) {}
        RaceMatch(std::string name, std::string password)
            : m_name(std::move(name)), m_password(std::move(password)), m_withPassword(true) {}
        bool operator()(const Race& race) const;

    private:
        std::string m_name;
        std::string m_password;
        bool m_withPassword = false;
    };

    class Planet : public Point {
    public:
        bool Load(IStorageAccess& storage) override;
        bool Save(IStorageAccess& storage) const override;
        bool operator==(const Planet& o) const;

        double res = 1;
        double size = 1;
        double pop = 0;
        double ind = 0;
        double L = 0;
        double mat = 0;
        double cap = 0;
        double col = 0;
        int32_t owner = -1;
        int32_t idx3 = 0;
        int32_t prod_type = 1;  // g_ProductionKindNames; 1 is materials
        std::u16string name;
        std::u16string prod_name;
    };
};

// The checks of a race's designs and lists; each raises CScenarioException
// with its fixed text on the first fault.
void CheckShipTypeDesign(const ScenarioRecords::Race::ShipType& design, const std::string& name);
// Race and science levels: none negative, NaN or infinite.
void CheckRaceLevels(const ScenarioRecords::Race& race);
void CheckShipTypes(const ScenarioRecords::Race& race);
void CheckRaceGroups(const ScenarioRecords::Race& race);

}  // namespace SCENARIO

#pragma once
// A map position that writes and reads itself in the game database stream.
// Planet, Race, Group and Fleet override Write/Read with their whole record;
// the game is passed so a record can test the database layout version.
#include "server/kernel/GameDbReader.h"
#include "server/kernel/GameDbWriter.h"

namespace VORLAX_KERNEL {

class Game;

template <class V>
class PointT {
public:
    PointT() = default;
    PointT(V x, V y) : x(x), y(y) {}
    PointT(const PointT&) = default;
    PointT& operator=(const PointT&) = default;
    PointT(PointT&&) noexcept = default;
    PointT& operator=(PointT&&) noexcept = default;
    virtual ~PointT() = default;

    virtual void Write(GameDbWriter& out, const Game& game) const { WritePoint(out); }
    virtual void Read(GameDbReader& in, Game& game) { ReadPoint(in); }

    void WritePoint(GameDbWriter& out) const {
        out.WriteDouble(x);
        out.WriteDouble(y);
    }
    void ReadPoint(GameDbReader& in) {
        x = in.ReadDouble();
        y = in.ReadDouble();
    }

    V x{};
    V y{};
};

}  // namespace VORLAX_KERNEL

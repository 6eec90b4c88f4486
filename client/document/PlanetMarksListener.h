#pragma once
// IPlanetMarksListener: the side of a document's windows that hears when a
// script puts a colour or a comment on a planet of the map (the "update"
// statement). The document asks its window side for it on the UI thread; a
// window side without it hears nothing.
class IPlanetMarksListener {
public:
    virtual ~IPlanetMarksListener() = default;
    virtual void PlanetMarksChanged() = 0;
};

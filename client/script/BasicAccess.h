#pragma once
// The root of every object a script can hold. A script value (kind 10) points
// at one without owning it; the owner keeps it alive for the run. What an
// object offers is found by a run-time type check against the interfaces
// derived from this one.
class IBasicAccess {
public:
    virtual ~IBasicAccess() = default;
};

#pragma once
// The ship calculator worked backwards: one figure of the form (speed, loaded
// speed, attack, bombing, defence, mass or cargo capacity) is the target and
// the design's parts are changed until the design reaches it. Attack,
// defence and cargo capacity can also be locked while the drive is solved
// for a speed. Plain functions over the calculator's model; the form reads
// itself into the model first and shows the model afterwards.
#include <functional>

#include "client/simulator/shipcalc/ShipCalcModel.h"

// The largest point found on the starting side of the equation's root,
// searching from 0.01 upwards: steps of 10000 halved whenever they cross the
// root, until the step is no longer above 0.00001, or 1000 steps in a row kept
// the sign (no root within reach). Callers round the result.
double FindRootBySteps(const std::function<double(double)>& f);

// Applies the three locks to the design (cargo for the locked capacity,
// weapons for the locked attack, shields for the locked defence at the
// speed's drive) and answers the mass of the design without its drive.
float LockedPartsMass(CShipCalcModel& model);

// Takes the form into the model, changes the design for the form's mode and
// computes the figures again. field: the edit or spin that changed (only the
// bombing and mass targets look at it), 0 for none.
void SolveTarget(CShipCalcModel& model, int field);

// The gun count and weapons size that give the most bombing for the weapons
// mass the design has. False (design unchanged) when the design has no guns
// or weapons, or the best split is under one gun or a weapons size of 1.
bool OptimiseGunsForBombing(CShipCalcModel& model);

// The gun count whose shots destroy the most ships of the given defence for
// the weapons mass the design has. False when the weapons mass cannot hold
// one gun of size 1 or more (design unchanged).
bool OptimiseGunsAgainstDefence(CShipCalcModel& model, double defence);

// Spin and edit ids the solver tells apart.
namespace SHIPCALC {
enum : int {
    kMassField = 1040,
    kMassSpin = 1041,
    kShieldsField = 1018,
    kShieldsSpin = 1023,
    kCargoField = 1019,
    kCargoSpin = 1024,
    kDriveField = 1204,
    kDriveSpin = 1020,
    kWeaponsField = 1206,
    kWeaponsSpin = 1022,
    kGunsField = 1205,
    kGunsSpin = 1211,
};
}

// The geometry and corner speeds of a contour's planned points
// (CKArmPowerPoint, one per straight piece, in order).
#pragma once

#include <functional>

#include "shapecore/model/point.h"

class CKArmPowerPoint;
class CKObList;

// Marks kept in a planned point's bytes: the contour's first and last
// point; the third byte is the laser flag given at construction.
constexpr int kPowerPointFirst = 0;
constexpr int kPowerPointLast = 1;
constexpr int kPowerPointLaser = 2;

// For each pair of consecutive points the chord from the first's end to the
// second's end gives the first its outgoing length, components and unit
// direction and the second its incoming ones; the first point's incoming
// chord starts at `contourStart` and it is marked first; the last point's
// outgoing components are 0, its length 1.0, and it is marked last.
void computePointGeometry(CKObList& points, const CKPoint& contourStart);

// Every point's start and end speed becomes `working`; the first and last
// point are limited to `lowest`; every other point at both ends to
// angleLimit(turn angle in degrees, working), but not below `lowest`.
void setCornerSpeeds(CKObList& points, double working, double lowest,
                     const std::function<double(double, double)>& angleLimit);

#pragma once
// Wind directions. Every line of data type 19 is a wind direction, whatever road brought it: its
// hours and days are speed-weighted vector means and its daily maximum and minimum the most and
// least frequent of the sixteen points of the compass, never plain means of angles (350 and 10
// degrees are north, not 180, south).
//
// A line is in one unit throughout: its readings, hours, days and points alike.
//   - Quarter circles (north 4, east 1, south 2, west 3): the roads whose readers say their
//     replies are directions (compass words, or degrees the value loop turns into quarter circles
//     on the sixteen points).
//   - Degrees (north 360, east 90): every other road; its readings are stored as the reply gives
//     them, and its hours and days are directions in degrees too.
// Either way north is stored as 4 or 360, never 0: 0 is calm, no direction.
#include "run/core/run_context.h"

namespace fw {

// Decides, for every line once its road has answered, whether it is a wind direction and in which
// unit it is kept (LineState::DirectionDegrees). A road that marked the line a direction series
// keeps what it said; a line of data type 19 that no road marked is a direction in degrees.
void settleWindDirection(LineState& line);

// A reading in degrees that is a direction: 0 to 360.
inline bool isDirectionDegrees(double degrees) {
  return degrees >= 0 && degrees <= 360;
}

// A value of the line (a reading, in its unit) in quarter circles.
double directionQuarters(const LineState& line, double value);

// A direction in quarter circles (a vector mean, a point of the compass) in the line's unit.
double inLineUnit(const LineState& line, double quarters);

// A direction in the line's unit as it is stored, after its rounding: north as 4 quarter circles
// or 360 degrees, never 0.
double storedLineDirection(const LineState& line, double value);

// The point of the compass of a reading of the line, 1 to 16 (north 16); 0 for calm (a compass
// line's 0), -1 for none.
int compassPoint(const LineState& line, double value);

// Adds a direction in quarter circles, with its weight (a speed, 1 without one), to the hour's
// vector sums.
void addToWindSums(ValueLoopState& v, double quarters, double weight);

}  // namespace fw

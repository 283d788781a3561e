#pragma once
// Fitted relations between the runoff model's parameters. Each lives here once; the callers round
// and cap the result as their own use needs (the wizard shows whole numbers, a What-If trace keeps
// one decimal).
namespace fw::compute {

// Input: a dry (antecedent condition I) curve number, dimensionless, meaningful from 10 to 100.
// Output: the wet (condition III) curve number, 27.542 · ln(CN dry) − 23.032, not capped: it passes
// 100 above a dry number of about 97, and a dry number of 0 or less gives −inf or NaN.
// Purpose: the wet limit the soil moves towards as it fills, derived from the dry one.
double wetCurveNumber(double dryCurveNumber);

// Input: a wet (condition III) curve number, dimensionless, meaningful from 12 to 100.
// Output: the dry (condition I) curve number, 2.330594 · e^(0.03617722 · CN wet), not capped.
// Purpose: the dry limit that goes with a wet one, the reverse road of wetCurveNumber.
double dryCurveNumber(double wetCurveNumber);

// Input: a lag in hours, above 0.
// Output: the linear reservoir's shape factor (its time scale) at that lag, 1.12899 · lag^−1.10391,
// per hour. A lag of 0 raises vb::Error 11 and a result too large for a double vb::Error 6.
// Purpose: the shape factor the wizard proposes for a lag and the variable lag rescales by.
double lagCoefficient(double lagHours);

}  // namespace fw::compute

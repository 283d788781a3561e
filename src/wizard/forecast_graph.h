#pragma once
// The forecast page's cumulative rain graph as geometry: the history curve (the listed hours) and
// the edit curve (the edited hours laid over it, the later history hours raised to meet it), as
// lines, circles and one text in the picture's own units, so any drawing surface can draw it.
#include <string>
#include <vector>

#include "platform/vb/color.h"
#include "session/forms/wizard_window_model.h"

namespace fw {

// The colour of a history source code: "11" red, "14" cyan, others blue.
vb::Color sourceColour(const std::string& source);
// A time text of 12 o'clock AM ("07 12:00 AM"): its point is marked black.
bool midnightTime(const std::string& time);

// Draws both series into a picture of the given inner size (in its own units). Sets
// EditStartIndex, EditOffset and TailShift. A series whose indexes run past its points ends the
// drawing where it stands, as the graph is only a view.
ForecastPicture DrawForecast(ForecastSeries& f, double innerWidth, double innerHeight);

// The readout of a click at x: the time and the cumulative rain of the nearest point.
std::string forecastReadout(const ForecastSeries& f, double x, double innerWidth);

}  // namespace fw

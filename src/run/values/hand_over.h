#pragma once
// The hand-over of a station's retrieval text to its value path: total precipitation stored as
// rainfall, the graph window placed and shown, the text split into its lines, a text that holds
// no values refused.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/core/run_context.h"
#include "run/core/walk.h"

namespace fw {

struct Session;

// Ends the line when its values cannot be parsed (a short text without a value line, no value column, a
// runoff line) or the reading gate ends it; otherwise the line's ValueLines are set for the value loop, past
// the reading gate (run/values/reading_gate.h).
std::optional<Move> handOver(Session& s, RunContext& ctx, LineState& line);

// The lines of a retrieval text, split at line feeds (views of `text`); none for an empty text.
void splitValueLines(std::string_view text, std::vector<std::string_view>& lines);

// Whether one of the lines is a value line (its first field "Z"): a text that holds one is read,
// however few its lines.
bool holdsValueLine(const std::vector<std::string_view>& lines);

// The text of a line whose retrieval brought fewer than four lines, none a value line, and no
// error text of its own: "No data: " and the line's own failed download, else "No data
// retrieved.".
std::string noDataText(const std::string& downloadError);
// kServiceDownText and kSameStationNoDataText: session/data_services.h.

// The texts a retrieval without a value column leaves: "Parameter Not Found" for an empty text,
// "Site number or parameter not found." for an HTML page, "Data not available." otherwise.
std::string noValueColumnText(const std::string& retrievalText);

}  // namespace fw

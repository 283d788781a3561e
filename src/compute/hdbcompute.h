#pragma once
// The COMPUTE source: imports through a request file, exports of the line's own series, and
// computations over one or several stored series handed to the run's formula through
// "computeIn.txt".
#include <string>

#include "compute/compute_line.h"
#include "session/source_call.h"

namespace fw {
struct Session;
}  // namespace fw

namespace fw::compute {

// Runs the line's job. The window is rq.FirstDay to rq.LastDay (rq.History in a history run); the
// window read is rp.FirstDay and rp.LastDay. On success the result is cache.RetrievalText with the
// value fields in rp.ValueColumns and rp.Error empty; "OK" after an export, "Canceled" when the
// user cancelled. Any failure leaves cache.RetrievalText empty and rp.Error "description  context".
void hdbcompute(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp);

// Hands the finished table of a line whose input list ends with an option word (an ET, solar or
// long-wave line) to the session's ET computation (s.services.computeEt), which replaces
// cache.RetrievalText or sets rp.Error.
void EToComputeHandOff(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp,
                       const ComputeInputs& inputs);

// The "Write Unit Values" question before unit-value computations. False when the user
// cancelled. An unattended run never asks: the question goes to the error log and the answer is No.
bool askUnitValues(Session& s, const std::string& title);

// Room in UnitSeries for every row the table can hold from begin to end (1-minute unit values).
size_t seriesRowsFor(const std::string& table, double beginDay, double endDay);

// The parts of hdbcompute read the window from rp.FirstDay and rp.LastDay, as hdbcompute set it.

// Part of hdbcompute: the several-input grid. Writes "computeIn.txt" and sets cache.RetrievalText;
// onOffPath returns the on/off list's path when one was read. Raises on failure.
void computeGrid(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp,
                 const ComputeStation& st, const ComputeInputs& in, std::string& onOffPath);

// Part of hdbcompute: GET lines. requestName returns the request file's name for the error text.
void computeRequest(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp,
                    std::string& requestName);

// Part of hdbcompute: PUT lines, which export the line's own series (rq.Dsid). Sets rp.Error "OK"
// after writing.
void computeExport(Session& s, const SourceRequest& rq, SourceReply& rp, const ComputeStation& st);

}  // namespace fw::compute

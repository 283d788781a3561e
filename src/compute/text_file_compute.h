#pragma once
// FILE lines: one column of a delimited text file some other program writes (a logger export, a
// spreadsheet saved as text), the rows inside the run's window, handed back through
// "wunderin.txt".
#include "session/source_call.h"

namespace fw {
struct Session;
}  // namespace fw

namespace fw::compute {

// Station id "FILE-n" (n the data column from 1), parameter code the file's path, DateLayout the
// date layout ("DD/MM/YY,1": day first, "/" dates, date column 1); the window is the run day and
// the DayCount days before it, or rq.History. WindDirSeries in; rp.WindDegrees out: a kept value
// is nonzero. The rows go to cache.RetrievalText; rp.Error is empty on success.
void computefromtextfile(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp);

}  // namespace fw::compute

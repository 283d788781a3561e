#pragma once
// Time series of a KiWIS web service named in the station's site row, in the service's ASCII
// format, converted from UTC to local time.
#include <cstdint>
#include <string>
#include <vector>
#include "session/data_services.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

// The whole request. `server` is the site row's text (scheme, host and any path before
// "/KiWIS"), used as written; the series id, the dates and the credentials (entries 1 and 2 of
// `codes`, when there are three entries or more) are percent-encoded. The window's days are the
// program's; the dates asked are the UTC dates of its first midnight and of the midnight after its
// last day, each with the program's offset in force then.
std::string kiwisRequest(const std::string& server, const std::vector<std::string>& codes, int32_t firstDay,
                         int32_t lastDay);

// The reply turned into lines ("Z", TAB, "yyyy-mm-dd hh:mm" on the program's clock, TAB, the
// value as received) for readings from the first day's midnight through the whole last day. A
// stamp is UTC ("Z" or no zone) unless it carries its own offset ("+01:00", "-0500"), which it is
// converted by; each comes onto the program's clock with the offset in force at its own time.
// Raises vb::Error for a stamp that cannot be read.
std::string kiwisTransform(const std::string& reply, const std::string& tsId, int32_t firstDay,
                           int32_t lastDay);

// The retriever. History mode takes the window from the request's History and hands its days
// back in the reply (FirstDay, LastDay, DayCount). A server text that does not begin "http://"
// or "https://" is refused before anything is asked. No error text or log line ever holds the
// credentials.
void GetKiWIS(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The registry entry of the KiWIS services.
DataService kiwisService();

}  // namespace fw

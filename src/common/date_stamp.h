#pragma once
// The date and time stamps HEC programs write: a day, a month's three letters and a year, either
// set apart ("05 Jun 2024", as the HEC-DSS library gives a series' times) or run together
// ("05JUN2024", as HEC-RAS names its restart files), and a time "HHMM" from "0000" to "2400".
#include <optional>
#include <string>

#include "platform/vb/date.h"

namespace fw {

// The stamp as a date; "2400" is the end of its day, the next day's midnight. Nothing for a text of
// another form or a date or time no calendar or clock holds ("31 FEB", "2599", "2410").
std::optional<vb::VbDate> readDateStamp(const std::string& date, const std::string& time);

}  // namespace fw

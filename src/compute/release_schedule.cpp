#include "compute/release_schedule.h"

#include "compute/routing_records.h"
#include "platform/vb/math.h"

namespace fw::compute {

namespace {
constexpr int kMissesBeforeStop = 24;
}

ReleaseSchedule::ReleaseSchedule(RoutingRecords& records, const ReleaseSetting& release, bool on,
                                 vb::VbDate runDateTime)
    : records_(records), release_(release), table_(release.table), on_(on), runDateTime_(runDateTime) {}

ReleaseSchedule::Reading ReleaseSchedule::readAt(vb::VbDate t) {
  if (!on_) return {};
  vb::VbDate when = t + 1.0 / 24;
  if (t >= vb::Int(runDateTime_)) {
    if (release_.daily) {
      if (vb::Hour(t) != 0) return {};
      table_ = "rday";
      if (release_.dayOffset != 0) {
        when = vb::Int(t) + release_.dayOffset;
      } else {
        when = vb::Int(t) - 1;
        on_ = false;  // the day before stays the release from here on
      }
    } else if (release_.dayOffset != 0) {
      when += release_.dayOffset;
    }
  }
  const std::optional<double> value = records_.valueAt(table_, release_.dsid, when);
  if (value) {
    misses_ = 0;
    return {true, value};
  }
  if (++misses_ >= kMissesBeforeStop) on_ = false;
  return {true, std::nullopt};
}

}  // namespace fw::compute

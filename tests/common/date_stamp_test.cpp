#include "common/date_stamp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/vb/date.h"

namespace fw {
namespace {

// Both forms HEC programs write, midnight as 2400 of the day before, and every text no calendar or
// clock holds refused rather than rolled into another day.
TEST(DateStamp, ReadsBothFormsAndRefusesWhatNoCalendarHolds) {
  const vb::VbDate june5 = vb::DateSerial(2024, 6, 5);
  struct Case {
    std::string date, time;
    std::optional<vb::VbDate> when;
  };
  for (const Case& c : {
           Case{"05 Jun 2024", "0100", june5 + 1.0 / 24},
           Case{"05JUN2024", "1230", june5 + 0.5 + 30.0 / 1440},
           Case{"5 jun 2024", "0000", june5},
           Case{" 05 Jun 2024 ", "2400", june5 + 1},
           Case{"29 Feb 2024", "2400", vb::DateSerial(2024, 3, 1)},
           Case{"31 Dec 2025", "2400", vb::DateSerial(2026, 1, 1)},
           Case{"31 FEB 2024", "0100", std::nullopt},  // no such day: not March 2
           Case{"29 Feb 2025", "0100", std::nullopt},
           Case{"00 Jun 2024", "0100", std::nullopt},
           Case{"05 Jun 2024", "2599", std::nullopt},  // no such time: not 02:39 the next day
           Case{"05 Jun 2024", "2410", std::nullopt},
           Case{"05 Jun 2024", "1260", std::nullopt},
           Case{"05 Jun 2024", "100", std::nullopt},
           Case{"05 Jun 2024", "1e10", std::nullopt},
           Case{"05 Jux 2024", "0100", std::nullopt},
           Case{"05 Jun 24", "0100", std::nullopt},
           Case{"5.0 Jun 2024", "0100", std::nullopt},
           Case{"05-Jun-2024", "0100", std::nullopt},
           Case{"3 JAN2026", "0100", std::nullopt},
           Case{"", "0100", std::nullopt},
       }) {
    EXPECT_EQ(readDateStamp(c.date, c.time), c.when) << "'" << c.date << "' " << c.time;
  }
}

}  // namespace
}  // namespace fw

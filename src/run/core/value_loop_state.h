#pragma once
// The state of the value loop of one station line: how its retrieval text is read line by line,
// the formulas' and the precipitation kinds' running state, and the accumulators of the hours and
// days the values are gathered into. Made afresh (all at its start values) for every station line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/running_total.h"
#include "common/service_clock.h"
#include "platform/vb/date.h"
#include "session/store_state.h"

namespace fw {

struct ValueLoopState {
  // ---- reading the lines ----
  // The retrieval text split at line feeds: views into RetrievalText, which stays as it is while
  // the loop runs.
  std::vector<std::string_view> ValueLines;
  // What the reading gate read of them: each line's time as its date field gives it (before the
  // hour shift), with its hour and minute; empty when the line did not pass the gate.
  static constexpr uint16_t kNoValueField = 0xFFFF;
  struct LineTime {
    vb::VbDate time = 0;
    int16_t hour = -1;  // -1: a line the gate did not read a time of
    int16_t minute = 0;
    // Seconds the line's time (after the hour shift) is ahead of its instant: the offset of the
    // clock it is written on. Where it changes from one reading to the next the clock changed
    // between them (back an hour when daylight time ends, forward when it begins), so the time that
    // passed is the difference of the times less the change. 0 for a time the gate read no instant
    // of.
    int32_t clockOffset = 0;
    // Where the value's field lies in the line (its first character and its length), as the gate
    // read it: the loop takes a line whose value is all it reads without splitting it again.
    // kNoValueField where the gate did not read it there (a line it rewrote).
    uint16_t valueAt = kNoValueField;
    uint16_t valueSize = 0;
    // The reading is the later one of a clock time shown twice: its instant is after a reading
    // before it stamped at the same or a later clock time.
    bool repeated = false;
    // Minutes the clock skips at the full hour that would end the reading's hour (daylight time
    // begins there): its hour ends that much later on the clock, at the full hour after the skip.
    int16_t hourEndLater = 0;
  };
  std::vector<LineTime> LineTimes;
  // The lines the gate rewrote (a value turned into the line's unit), which ValueLines view.
  std::shared_ptr<const std::string> GateText;
  int32_t LineIndex = 0;            // the line in work
  std::vector<std::string> Fields;  // its TAB fields (not split where its value is all it needs)
  std::string_view ValueField;      // the text of its value's field
  // The line's value is all the loop reads of its value lines (no formula's parameters, wind
  // weight, model step or source column): a line the gate read is not split again.
  bool ValueOnly = false;
  std::vector<std::string> LookAhead;  // the fields of the line an hour on (the fill flag's)
  vb::VbDate PreviousTime = 0;         // time of the previous value line
  vb::VbDate ValueDate = 0;            // time of the line in work
  vb::VbDate LastValueTime = 0;        // time of the last value taken into a series
  vb::VbDate RealTime = 0;             // the line's own time, put aside during the gap pass
  // The clock offsets (LineTime::clockOffset) of PreviousTime, ValueDate and RealTime: each time's
  // instant is its whole seconds less its offset.
  int32_t PreviousOffset = 0;
  int32_t Offset = 0;
  int32_t RealOffset = 0;
  // The last reading taken into the hours and days (a later reading of a clock time shown twice
  // too), its clock offset and its instant: the readings due after it are counted from there. The
  // loop counts its instants in whole seconds from the dates' day 0 (1899-12-30), not from 1970.
  vb::VbDate LastReading = 0;
  int32_t LastReadingOffset = 0;
  int64_t LastReadingInstant = 0;
  // LastReadingInstant as seconds since 1970, as the alert records keep instants.
  int64_t lastReadingEpoch() const { return LastReadingInstant - kEpochDayNumber * 86400; }
  size_t LastReadingLine = 0;  // its line in ValueLines
  // The line's own time in whole seconds, and the full hour that ends the hour its reading falls in
  // (a later reading of a clock time shown twice: the repeated hour's) in whole seconds: worked out
  // once for the line's passes.
  int64_t LineSeconds = 0;
  int64_t LineHourEndSeconds = 0;
  // Minutes the clock skips at the full hour that would end the line's hour (LineTime::hourEndLater).
  int16_t HourEndLater = 0;
  // A line whose times the reading gate did not read (a computation's rows, on the program's clock):
  // the program's clock, its offset at the last reading and the seconds it skipped since the first
  // (the line's clock offsets, ValueDate's in Offset).
  std::optional<ToProgramClock> ProgramClock;
  std::optional<int32_t> ProgramOffset;
  int32_t ClockSkipped = 0;
  // The last line's time and its hour, so that the next line need not work the hour out again.
  vb::VbDate ClockTime = std::numeric_limits<double>::quiet_NaN();
  int16_t ClockHour = 0;
  int16_t Minute = 0;
  int16_t Hour = 0;
  int32_t DayOffset = 0;  // whole days from PreviousTime's day to ValueDate's
  int32_t StepMinutes = 0;
  // The interval the series keeps, in minutes: the one most of its readings are apart, found from
  // all of them at its first reading; 0 for readings at no regular interval (a rain gauge's tips),
  // whose days are never dropped for readings that were due.
  int32_t Spacing = 0;
  // The step the reading in work is due at where the series changes its step (15 minutes, then 5)
  // or loses readings (run/values/reading_steps.h), and the last line of a stretch of readings missing
  // judged at it already.
  int32_t SpacingInForce = 0;
  int32_t StepHeldTo = -1;
  int16_t MissingAllowedPercent = 0;
  // Which readings a service marks missing are filled from the last good one, up to
  // AllowedMissing a day: the class of the minutes seen (1 quarter hours, 2 half hours, from a first
  // reading at :15, :30 or :45; 3 any other first reading, which fills none until its first day
  // closes and then up to that day's count; 0 until known).
  int16_t StepClass = 0;
  int16_t AllowedMissing = 0;
  // Readings of the day in work counted both as values and as missing: those filled from the last
  // good one, and bad values replaced by it.
  int32_t CountedTwice = 0;
  bool NewHour = false;
  bool NewDay = false;
  bool GapPass = false;  // the first of the two passes over a line that follows a gap of days
  // The first of the two passes over a line that follows a missing hour: it closes the open hour
  // (and the day, when the line lies in the next day) without the line's value.
  bool HoleClose = false;
  // The line in work is the later reading of a clock time shown twice: it counts in its hour and
  // day, and the unit values keep the first reading of the time.
  bool Repeated = false;
  bool OnTheHour = false;   // the line's time is a full hour, to the second
  bool Missing = false;     // the value in work is missing
  bool Restart = true;      // no hour or day closes; the counts start afresh with the next value
  bool RepeatLine = false;  // the same line is handled once more
  bool HasValue = false;    // the pass took a value (or closed a gap) into the series
  int32_t DayOfYear = 0;
  std::string ValueText;
  double CurrentValue = 0;             // the value in work
  double FirstValue = MissingValue;    // the first value of a running value (value class 9)
  double RunningMax = MissingValue;    // a forecast's running sum of precipitation held non-decreasing
  double ForecastSum = 0;              // running sum of a point forecast
  double WindEast = 0, WindNorth = 0;  // speed-weighted sums of the hour
  double WindWeight = 1;
  double DayEast = 0, DayNorth = 0;   // the day's sums
  std::array<int16_t, 17> Sectors{};  // wind values per 16th of the circle (0 and 16 both north)
  // A value beyond the range of a reading was said in the error log.
  bool OutOfRangeSaid = false;
  // Readings the loop read, and of them those not missing.
  int32_t ReadingsTaken = 0;
  int32_t ReadingsPresent = 0;
  vb::VbDate NewestPresent = 0;  // the time of the latest of them (0: none)
  vb::VbDate NewestTaken = 0;    // the time of the latest reading taken, missing or not (0: none)
  vb::VbDate OldestTaken = 0;    // the time of the earliest reading taken, missing or not (0: none)
  bool PastLastDaySaid = false;  // readings past the line's last day slot were said
  // Readings of a repeated clock time the unit values left out, and the day of the first.
  int32_t RepeatsLeftOut = 0;
  vb::VbDate RepeatDay = 0;
  // Readings that were a missing mark the line's service declared (Hydromet's 998877), said once
  // for the line: how many, the first of them and its time.
  int32_t ServiceMarksRead = 0;
  double FirstServiceMark = 0;
  vb::VbDate FirstServiceMarkTime = 0;

  // ---- formulas and precipitation kinds ----
  double P1Value = 0;
  double Shift = 0;
  int16_t ChosenTriple = 0;
  int16_t GivenCount = 0;
  bool TwoParamPrecip = false;  // two parameter codes and a precipitation kind
  double RawFirstValue = 0;
  double PreviousTotal = -9.0;  // -9 = no running total yet; in the line's unit (after formulas)
  // A gauge's running total as the rule moves it (common/running_total.h), on the readings as the
  // reply gives them (before formulas): the total held, or the one its increments count from.
  TotalState Total;
  // The total was carried from before the window and no reading of the window has moved it yet.
  bool TotalCarried = false;
  // The first reading whose change the rule held undecided (0: none): the readings after it in the
  // next run's reply say what it was, and its alert is tested then.
  vb::VbDate TotalUndecidedFrom = 0;
  // A running total's readings, which the rule judges a change by: the value of each value line
  // the loop takes, as the reply gives it (missing marks left out), with its line index and time,
  // read once before the loop starts; empty for any other line.
  std::vector<double> TotalReadings;
  std::vector<int32_t> TotalLines;
  std::vector<vb::VbDate> TotalTimes;
  // The rain an earlier run stored at each of the readings (NaN: none), for increments through a
  // formula, which keep it for the first rise from the total carried from before the window.
  std::vector<double> TotalStoredRain;
  TotalBands Bands;  // the gauge's noise and storm rain in the readings' unit
  double LargestValue = MissingValue;
  vb::VbDate LargestTime = 0;

  // ---- hours and days ----
  double LastGoodValue = MissingValue;
  double HourSum = 0;
  int32_t HourMinutes = 0;
  int16_t ValuesInHour = 0;
  int16_t DayValueCount = 0;  // values counted in the day in work
  int32_t MissingCount = 0;   // missing or replaced values of the day in work
  // Of MissingCount, the readings due before the line's first one in its day: a reply that begins
  // within a day (a service asked for its last hours) leaves them out without their being missing.
  int32_t DueBeforeFirst = 0;
  // The hours the day in work's mean is of: each stored hour by the time it holds on the program's
  // clock (the hour the clock repeats when daylight time ends holds two).
  double DayHours = 0;
  double HourValue = 0;
  vb::VbDate HourEnd = 0;      // the full hour that ends the open hour: its values' stamp
  int64_t HourEndSeconds = 0;  // the same in whole seconds
  double DayMax = MissingValue, DayMin = 999999;
  double HourlyMax = MissingValue, HourlyMin = 999999;
  int32_t UnitIndex = 0;   // next UnitSeries entry; the unit-value count when the loop ends
  int32_t HourIndex = 0;   // next HourSeries entry
  int32_t DailyIndex = 0;  // the day the closing hour belongs to
  vb::VbDate FirstUnitTime = 0;
  bool OpenDay = false;       // a present value was taken since the last day close
  bool HourReplaced = false;  // a value of the open hour was replaced by the last good value
  // The day in work and the last day the station may fill, as the error handler reads them.
  int32_t DayIndex = 0;
  int32_t DayLimit = 0;
  // The loop stopped at the end of a series array (data finer than the arrays were sized for).
  bool ArrayFull = false;

  // Missing readings allowed in a day that should hold `readings`, from the percent allowed (an
  // exact half to the even neighbour).
  static int16_t allowedMissing(int16_t missingAllowedPercent, int32_t readings);
};

}  // namespace fw

namespace fw {

// The storage series of a runoff line, filled by its loss and storage step: per value step and
// per day, with the station's update date and value.
struct RunoffStorage {
  bool WriteUnits = false;  // the line asks for its storage series at every step
  std::vector<double> StepSoil, StepPrecip, StepThird;
  std::vector<double> DaySoil, DayPrecip, DayGroundwater;
  vb::VbDate UpdateDate = 0;
  double UpdateValue = 0;
};

}  // namespace fw

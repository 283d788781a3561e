#pragma once
// The clock of a named time zone ("America/Los_Angeles") at a UTC instant, read from the system's
// zone files (Debian's tzdata: /usr/share/zoneinfo, the TZif format of RFC 8536): the transitions
// the file lists, and past its last one the daylight rule of its footer ("PST8PDT,M3.2.0,M11.1.0").
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fw {

inline const std::filesystem::path kZoneFolder = "/usr/share/zoneinfo";

// One zone's clock as its file gives it, read once: the transitions it lists, and past the last
// one the daylight rule of its footer.
class ZoneRules {
 public:
  // The footer's rule, of the form the US and most zones use: "STDoff[DST[off],Mm.w.d[/t],Mm.w.d[/t]]".
  struct Rule {
    int32_t standard = 0;  // seconds to add to UTC
    int32_t daylight = 0;
    bool hasDaylight = false;
    int startMonth = 0, startWeek = 0, startDay = 0, endMonth = 0, endWeek = 0, endDay = 0;
    int32_t startTime = 7200, endTime = 7200;  // seconds after local midnight
  };

  // None when the bytes are not a zone file (or one whose transitions name a type it lacks).
  static std::optional<ZoneRules> read(const std::string& tzif);
  // A clock kept by a rule text alone, of the form a footer's rule takes ("EST5EDT,M3.2.0,M11.1.0",
  // as TZ may give one); none for a text that is no such rule.
  static std::optional<ZoneRules> ofRule(const std::string& text);
  // The offset in force at an instant and the stretch of instants [from, to) over which it holds:
  // a caller that asks again within it need not ask the rules.
  struct Stretch {
    int32_t offset;  // seconds to add to UTC
    int64_t from, to;
  };
  Stretch stretchAt(int64_t utcSeconds) const;
  // Seconds to add to UTC for the zone's clock at `utcSeconds` (seconds since 1970).
  int32_t offsetAt(int64_t utcSeconds) const { return stretchAt(utcSeconds).offset; }
  // False when the file's footer holds a rule this reader does not know: past the last transition
  // the last offset is given, which the rule may not keep.
  bool whole() const { return whole_; }

 private:
  struct Transition {
    int64_t at;  // seconds since 1970, UTC
    int32_t offset;
  };
  std::vector<Transition> transitions_;  // in the file's (ascending) order
  int32_t first_ = 0;                    // before the first transition
  bool ruleAfterLast_ = false;           // a file of the second form: its footer holds past the last
  std::optional<Rule> rule_;
  bool whole_ = true;
};

// The zone's rules, read from its file in `folder` the first time a name is asked for in the
// process and kept (safe to call from several threads); nullptr as zoneOffsetAt says none. A name
// that is no plain zone name but a rule text ("EST5EDT,M3.2.0,M11.1.0") gives that rule's clock.
std::shared_ptr<const ZoneRules> zoneRules(const std::string& zoneName,
                                           const std::filesystem::path& folder = kZoneFolder);
// The same for a zone file named by its path; nullptr when it cannot be read or is no zone file.
std::shared_ptr<const ZoneRules> zoneRulesOfFile(const std::filesystem::path& file);

// The zone file the system reads its own clock from (the program's clock): TZ's, else the
// system's. A TZ that is a rule text ("PST8PDT,M3.2.0,M11.1.0") gives a path with no zone file.
std::optional<std::filesystem::path> systemZoneFile();

// Seconds to add to UTC for the zone's clock at `utcSeconds` (seconds since 1970): -28800 for
// Pacific standard time. None for a name that is neither a plain zone name ("Area/Place" of
// letters, digits and "_+-") naming a zone file of the folder nor a rule text.
std::optional<int32_t> zoneOffsetAt(const std::string& zoneName, int64_t utcSeconds,
                                    const std::filesystem::path& folder = kZoneFolder);

// The same from a zone file's bytes.
std::optional<int32_t> zoneFileOffsetAt(const std::string& tzif, int64_t utcSeconds);

}  // namespace fw

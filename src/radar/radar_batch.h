#pragma once
// The radar batch: for one radar site and product, the images that are new since the basins'
// last update (or those of a history window), downloaded one by one, read over every basin of the
// pass, and the values written out at the end.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "radar/image_sources.h"
#include "radar/radar_rain.h"
#include "session/services.h"

namespace fw {

struct Session;
struct RadarCall;

// The first image time and the minutes looked back in real-time mode, from the last update LU
// (0 when there is none) to the run time: at least the last 8 minutes; from LU plus one interval
// when LU lies less than 300 minutes back; never more than `maxHours` back (for GIF images, other
// than the Canadian ones, 100 minutes then). The start is on the interval grid.
struct RadarLookBack {
  vb::VbDate start = 0;
  double minutes = 0;
};
RadarLookBack radarLookBack(vb::VbDate lastUpdate, vb::VbDate runTime, double intervalMinutes,
                            double maxHours, bool pngOrCanada);

// The UTC time in an image name: the first "_" followed by yyyymmddhhmm (the archive's and the
// Ridge2 folders' names, "ESX_N0Q_202406051955.png", of any year the archive holds, 1995 on), or
// by yyyymmdd_hhmm (the Ridge1 folders' "ESX_20230501_1205_N0R.gif"); nothing without one.
std::optional<vb::VbDate> radarNameTime(const std::string& name);

// How the size and signature of a downloaded image are judged.
enum class RadarDownload {
  Image,     // read it
  Missing,   // an error page, a stub or no picture: marked missing, the loop goes on
  TimedOut,  // next to nothing arrived: the loop ends
};
RadarDownload judgeRadarDownload(const std::string& bytes);

// The kind of a pass's images: where they come from, the image mode they are read in (which
// colour table, which point-file and image names) and their interval.
struct RadarPassKind {
  RadarSource source = RadarSource::ArchiveList;
  int16_t imageMode = 0;
  // The mode the line's own parameter gave: its point files may carry that mode's name.
  int16_t olderPointFileMode = 0;
  double intervalMinutes = 5;
  // The listing option named the retired Ridge folders and the archive stands in for them.
  bool ridgeReplaced = false;
};
// The kind for a line of `product` at the radar site of `stationId`, from the radar state the run
// set for the line (image mode, Canadian flags) and the main window's image source.
RadarPassKind radarPassKind(const Session& s, const std::string& stationId, const std::string& product);
// A pass over images of that kind: how its pixels are classified (the line's Z-R relation
// included), and its interval and units.
void setupRadarPass(RadarPass& pass, const Session& s, const RadarPassKind& kind, const std::string& site,
                    const std::string& product);

// The radar batch over the rows of the call (the calling line first).
void radarrainupdate(Session& s, RadarCall& c);

// The run's radar rain: the radar batch above, in place of the stand-in.
class RadarBatch : public RadarRain {
 public:
  void radarrainupdate(Session& s, RadarCall& c) override { fw::radarrainupdate(s, c); }
};

}  // namespace fw

#pragma once
// The radar subsystem's state for the program's lifetime (the session's `radar` part): the colour
// tables, the site table, the radar window, and what lives on between radar lines and runs (the
// chosen image service, what the last file list and model forecast were).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/color.h"
#include "platform/vb/date.h"
#include "session/forms/radar_window_model.h"
#include "session/radar_tables.h"

namespace fw {

struct RadarState : ColourTables {
  RadarSiteTable RadarSites;    // "RadarSitesMosaics.txt", loaded when a radar line needs it
  std::string RadarServiceUrl;  // base address of the chosen image service; empty when it was down
  // "NWS Radar Road=": true for "Ridge" (the retired Ridge image folders of "NWS Radar Server="),
  // false for "Archive" (the same site and product from the archive of "IEM Server=", the default).
  bool NwsRadarRidgeRoad = false;
  bool NwsRadarRoadGiven = false;
  // The radar file list: the list file answered last, the flags its last name set, and the days
  // its images cover (the end day is the day after the last image).
  std::string RadarFileListPath;
  bool RadarFileListFlag = false;
  bool RadarRefFileFlag = false;
  int32_t RadarFileFirstDay = 0;
  int32_t RadarFileEndDay = 0;
  vb::VbDate HrrrModelTime = 0;  // the model run (UTC) of the last forecast-reflectivity list
  // The image kind and tables of the radar line in work, set by the run before the radar batch.
  int16_t RadarImageMode = 0;    // 0 level-3 GIF, 1 rate-coloured (A2M), 2 level-2 PNG, 3 Canadian files
  int16_t A2mRateLegend = 0;     // the A2M rate-legend flag (base1 of the line)
  bool RadarCanadaFlag = false;  // a Canadian CAPPI product (C0R, C0S)
  int16_t CanadaColumn = 0;      // 0 rain (C0R), 1 snow (C0S)
  int16_t ZRRelation = 0;        // the level-2 rate column, 0-4
  // The image listing the radar batch fetched last; emptied at the run's start, so that the first
  // radar line fetches a new one.
  std::string RadarImageListText;
  // The radar line before this one (its id cut to 10 characters, and its product), for the
  // new-site test.
  std::string PreviousRadarId;
  std::string PreviousRadarProduct;
  // Downloads of radar images in this program (for the log and the tests).
  int64_t RadarImagesFetched = 0;
  RadarForm Form3;  // the radar window
  // Non-zero while the image library the radar code uses needs shutting down at exit.
  uint64_t GdiplusToken = 0;
  // The radar batch's work table of whole numbers, indexes [0..1][0..1] until the batch enlarges it.
  std::vector<std::vector<int32_t>> RadarWorkTable;
};

}  // namespace fw

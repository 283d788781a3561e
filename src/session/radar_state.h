#pragma once
// The radar subsystem's state for the program's lifetime: what lives on between radar lines and
// runs (the site table, the chosen image service, what the last file list and model forecast
// were).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vb/color.h"
#include "platform/vb/date.h"
#include "session/radar_hooks.h"

namespace fw {

// ---- the radar site table (radar/radar_sites.h reads it) ----

struct RadarSite {
  std::string State;
  std::string SiteId;
  std::string Name;
  double Latitude = 0;    // degrees, read at single precision
  double Longitude = 0;   // degrees, negative west, read at single precision
  float Number = 0;       // the further number no routine reads
  float BoxMiles = 0;     // mosaics: half the box's size, miles
  int16_t ImageSize = 0;  // mosaics: the image's width and height, pixels
};

// The sites in file order. Its count is always the number of sites it holds, so it can never be
// counted but empty.
struct RadarSiteTable {
  std::vector<RadarSite> sites;
  int16_t count() const { return static_cast<int16_t>(sites.size()); }
  bool empty() const { return sites.empty(); }
};

// ---- the colour and rain-rate tables (radar/colour_tables.h builds and reads them) ----

inline constexpr int kLegendEntries = 14;
inline constexpr int kZRRelations = 5;

inline constexpr const char* kDbz2RainrateFile = "Dbz2Rainrate.txt";
inline constexpr const char* kLevel2RGBFile = "Level2RGB.txt";
inline constexpr const char* kA2mRateFile = "Level3RGB2RainRateA2m.txt";

// The legend labels of the radar window, entries 0 to 13 for 10, 15, ... 70 and "75+" dBZ: their
// back colours are the legend colours.
extern const std::array<vb::Color, kLegendEntries> kLevel3LegendColours;
extern const std::array<const char*, kLegendEntries> kLevel3LegendCaptions;

// Reflectivity legend of level-3 style images.
struct Level3LegendData {
  std::string Name = "Reflectivity DBZ";
  std::array<vb::Color, kLegendEntries> Colour{};
  std::array<double, kLegendEntries> Rate{};       // master rates, in/hr
  std::array<double, kLegendEntries> RateInUse{};  // the rates the radar routines read; set per radar line
};

// One line of "Level2RGB.txt"; title lines and skipped lines stay zero.
struct Level2ZRRow {
  float Dbz = 0;
  std::array<int32_t, 3> Colour{};          // the pixel colour in each of the three image families
  std::array<double, kZRRelations> Rate{};  // in/hr, one per Z-R relation
};

struct Level2ZRData {
  std::vector<Level2ZRRow> Rows;  // indexed by the file's line index
  std::array<std::string, kZRRelations> ZRRelationNames;
};

// Canadian CAPPI legend; column 0 rain (C0R), column 1 snow (C0S).
struct CanadaLegendData {
  std::string ColourString;  // fixed-width text of the 14 colours
  std::array<vb::Color, kLegendEntries> Colour{};
  std::array<std::array<int16_t, kLegendEntries>, 2> Dbz{};
  std::array<std::array<float, kLegendEntries>, 2> Rate{};  // in/hr
};

// Colour and rate pairs of rate-coloured A2M images, indexed by the file's line index.
struct A2mRateData {
  std::vector<int32_t> Colour;
  std::vector<float> Rate;  // in/hr
};

struct ColourTables {
  Level3LegendData Level3Legend;
  std::string Level2ColourStringA;  // pixel colours of rate-coloured images other than A2M
  std::string Level2ColourStringB;  // legend back colours while a rate-coloured image is shown
  Level2ZRData Level2ZRTable;
  CanadaLegendData CanadaLegendTable;
  A2mRateData A2mRateTable;
};

struct RadarState {
  RadarSiteTable RadarSites;    // "RadarSitesMosaics.txt", loaded when a radar line needs it
  std::string RadarServiceUrl;  // base address of the chosen image service; empty when it was down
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
  // The radar window and the nowcast, as the radar pass calls them; the do-nothing hooks until
  // they are installed (never null).
  std::shared_ptr<RadarWindowHooks> RadarHooks = defaultRadarHooks();
};

}  // namespace fw

#pragma once
// The radar tables that live as long as the program: the radar site table and the colour and
// rain-rate tables, with the level-3 legend the radar window shows.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/color.h"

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

// How a table of an override file was loaded: its path, and why it holds nothing of the file when
// it could not be read ("... not found: " and the path for a missing file; the path and the
// failure for an unreadable one); empty when the file was read.
struct TableFile {
  std::string path;
  std::string problem;
};

struct ColourTables {
  Level3LegendData Level3Legend;
  std::string Level2ColourStringA;  // pixel colours of rate-coloured images other than A2M
  std::string Level2ColourStringB;  // legend back colours while a rate-coloured image is shown
  Level2ZRData Level2ZRTable;
  CanadaLegendData CanadaLegendTable;
  A2mRateData A2mRateTable;
  TableFile Level2File;  // "Level2RGB.txt"
  TableFile A2mFile;     // "Level3RGB2RainRateA2m.txt"
};

}  // namespace fw

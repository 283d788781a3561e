#pragma once
// Rainfall of one radar image over the basins of a radar pass: each basin's point and boundary
// files, the decode of the image, the classification of its masked pixels, the basin value with
// the line's inversion threshold and adjustment expression, the log line, the window's drawing
// (through the radar hooks) and the collection of the value for the write-out.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vb/date.h"
#include "radar/basin_stats.h"
#include "radar/pixel_class.h"
#include "session/radar_pass.h"

namespace fw {

struct Session;

// The point-file name of a basin: "NexradPoint" & site & DSID & suffix; the suffix "K.txt" for
// images from a file list, else for PNG images (imageMode not 0) "Q.txt" for N0Q and PTA, "B.txt"
// for N0B, "R.txt" for the others, ".txt" for GIF images. HRR point files are those of the DSID
// whose leading "11" (or "-11") is "-10".
std::string pointFileName(const std::string& site, const std::string& dsid, const std::string& product,
                          int16_t imageMode, bool fileList);
// The boundary file beside a point file: "NexradPoint" in its name read as "NexradBoundary", the
// file found in the folder whatever the case of its name; empty when there is none.
std::filesystem::path boundaryFileFor(const std::filesystem::path& pointFile);

// The folder of the point, boundary and image files: "Radar Boundary File folder=", else the
// program folder.
std::filesystem::path radarFolder(const Session& s);

struct RadarBasin {
  RadarLineRow row;
  std::filesystem::path pointFile;
  std::optional<PointMask> mask;  // none when its point file could not be read
  std::vector<std::pair<int, int>> outline;
  std::string error;            // why the point file could not be read
  double depth = 0;             // the rain summed over the pass, for the log line
  vb::VbDate previousTime = 0;  // the image before, for the depth
};

// One radar site and product over a run of images.
struct RadarPass {
  std::string site;
  std::string product;
  RainImage rain;  // what the classification depends on (mode, product, tables' columns)
  // A point file may carry the name this image mode gives, when it is not rain.RadarImageMode's.
  int16_t olderPointFileMode = 0;
  bool rainProduct = true;
  bool fileList = false;
  double intervalMinutes = 5;
  bool metric = false;
  // "Save Radar >": an image whose basin value reaches saveRadarInches is kept (with a beep).
  bool saveRadar = false;
  double saveRadarInches = 0;
  bool beep = false;
  std::vector<RadarBasin> basins;
  RadarImageSeries series;
  // The size of the product's images, the size the point files were drawn on: that of the pass's
  // first image that holds a basin's box. An image of another size is none of the product's.
  std::optional<std::pair<int, int>> imageSize;
  std::string wrongSizeText;                 // why the last image was none of the product's
  std::pair<int, int> lastWrongSize{0, 0};   // the size of the last image that held no basin's box
  std::string log;                           // the log lines of the last image
  std::optional<RainClassifier> classifier;  // made at the first image
};

// Reads the point and boundary files of every basin of the pass from `folder`. A basin whose point
// file is missing or unreadable keeps its error; the others go on. Where no point file has the
// name of the pass's image mode, the one named by its older mode is read.
void loadRadarBasins(RadarPass& pass, const std::vector<RadarLineRow>& rows,
                     const std::filesystem::path& folder);

enum class RadarImageResult {
  Read,        // the basins' values were collected
  NotAnImage,  // the bytes are no image that can be decoded
  WrongSize,   // a picture, but not of the size of the product's images (wrongSizeText says so)
  Stopped,     // the window asked to stop the image loop
};

// The nowcast shift of an image: the points of the basins whose switch is on move by (x east,
// y south) pixels.
struct RadarShift {
  float x = 0, y = 0;
  const std::vector<bool>* basinSwitch = nullptr;
};

// After a pass in which no image held a basin's box: every basin with a mask fails, its box lying
// off every image of the pass (its point file was drawn on none of them).
void failBasinsOffEveryImage(RadarPass& pass);

// Reads one image of the pass at its time (local): every basin with a mask gets its value. An
// image whose size is not the product's (the pass's size; before it is known, one that holds no
// basin's box) is not read. On an image of the product's size, a basin whose box is wider or
// taller than the image or lies outside it loses its mask and keeps why in its error. A nowcast
// read (the last image again) is not checked: its boxes move off the image.
RadarImageResult readRadarImage(Session& s, RadarPass& pass, const std::string& bytes, vb::VbDate time,
                                const RadarShift* shift = nullptr);

}  // namespace fw

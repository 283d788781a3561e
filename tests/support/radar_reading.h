#pragma once
// A reading of a radar image's basin rain made apart from the program: each pixel's colour is
// found in the archive's own ramp (a column of its ramp picture, or an index of its composite's
// palette), the ramp index becomes dBZ by the archive's rule, and the dBZ becomes rain by a Z-R
// relation. Nothing here reads the program's colour tables, so the tests can hold the program's
// rates against it.
#include <string>
#include <vector>

namespace fw::testing {

// The ramps an image's colours are read in.
enum class RampReading {
  N0q,         // the archive's N0Q ramp (n0q-ramp.png): index i is 0.5 i - 32.5 dBZ, 1 to 245
  N0rPalette,  // the archive's N0R composite palette (example_raster.png): index i is 5 (i - 7) dBZ
  A2m,         // the MRMS a2m ramp (mrms_a2m.png): index i is i x 0.02 mm of rain in two minutes
  NwsLevel3,   // the 16-level NWS scale (color_ramp.gif): each block's lower dBZ, 10 to 75
};

// The dBZ of a colour (0xAARRGGBB, alpha ignored) in a reflectivity ramp; false when the colour is
// none of its rain colours.
bool rampDbz(RampReading ramp, unsigned colour, double& dbz);

// Rain (in/hr) of a reflectivity by Z = a R^b (the five relations of a station line's Z-R digit:
// 0 Convective 300, 1.4; 1 CoolWest 75, 2.0; 2 CoolEast 130, 2.0; 3 Tropical 250, 1.2;
// 4 SemiTrop 200, 1.6), at most the 103.8 mm/h of hail when `capped`.
double zrRainRate(double dbz, int relation, bool capped);

// The colour (0xFFRRGGBB) of a ramp's index: a column of the N0Q or a2m ramp picture; for the NWS
// scale the colour of the block whose lower dBZ is `index`.
unsigned rampColour(RampReading ramp, int index);

// A pixel's rain (in/hr) read in a ramp: 0 for a colour of no rain.
double rampRainRate(RampReading ramp, unsigned colour, int relation);

// A basin: the pixels of an ellipse around (cx, cy) with half-axes rx and ry.
struct EllipseBasin {
  int cx = 0, cy = 0, rx = 1, ry = 1;
  bool inside(int x, int y) const;
  // The point file of the basin: its box, then one flag per box pixel.
  std::string pointFile() const;
  int pixels() const;
};

// The basin's mean rain rate (in/hr) over all its pixels (pixels without rain count 0), the image
// decoded by Qt as its file holds it.
double independentMeanRate(const std::string& imageBytes, RampReading ramp, int relation,
                           const EllipseBasin& basin);

}  // namespace fw::testing

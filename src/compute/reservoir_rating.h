#pragma once
// The rating of a reservoir that Modified Puls routing reads: elevation, outflow, storage and the
// cascade count that suits each outflow.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace fw::compute {

// A rating: rows of elevation (feet, or metres with metric units), outflow (the series' flow
// unit: cfs, or m3/s), storage (acre-feet, or cubic metres) and the cascade count that suits the
// outflow. Columns are 1-based (entry 0 unused).
struct ModpulRating {
  std::vector<double> E{0}, O{0}, O0{0}, S{0}, storageRead{0}, cascade{0}, Q{0};
  int32_t rows = 0;
};

// Reads the rating file: a header, then TAB rows; a row of fewer than two fields or whose first
// field is not a number is left out; a row needs four fields; at most 1000 rows. The storage
// column is the storage times factor below 1.991, else divided by it.
ModpulRating readModpulRating(const std::filesystem::path& path, double factor);

}  // namespace fw::compute

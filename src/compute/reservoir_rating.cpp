#include "compute/reservoir_rating.h"

#include "compute/work_arrays.h"
#include "platform/vb/convert.h"
#include "platform/vb/strings.h"

namespace fw::compute {

namespace {

constexpr size_t kMaxRatingRows = 1000;
// A factor from 1.991 divides the storage; below it multiplies.
constexpr double kDivideFrom = 1.991;

}  // namespace

ModpulRating readModpulRating(const std::filesystem::path& path, double factor) {
  ModpulRating r;
  for (const auto& f : readTableRows(path, 2)) {
    if (!vb::IsNumeric(f[0])) continue;  // a header or note row
    if (static_cast<size_t>(r.rows) >= kMaxRatingRows) vb::raise(vb::err::SubscriptOutOfRange);
    const double storage = vb::Val(field(f, 2));
    const double cascade = vb::Val(field(f, 3));
    ++r.rows;
    r.E.push_back(vb::Val(f[0]));
    r.O.push_back(vb::Val(f[1]));
    r.O0.push_back(r.O.back());
    r.storageRead.push_back(storage);
    r.S.push_back(factor < kDivideFrom ? storage * factor : storage / factor);
    r.cascade.push_back(cascade);
    r.Q.push_back(0);
  }
  return r;
}

}  // namespace fw::compute

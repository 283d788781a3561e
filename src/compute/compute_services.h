#pragma once
// The computations' part of the session's services: the registry entries of the computations a
// station line is handed to (each built in its own unit of this folder), the ET of COMPUTE lines,
// and the samples and storms of the What-If runs.
#include <vector>

#include "session/data_services.h"
#include "session/services.h"

namespace fw {

// The ET of a COMPUTE line's table (compute/eto_series.h): the table's rows go on to the hourly
// reference ET, or solar or long-wave radiation.
class ComputeEtFromTable : public ComputeEt {
 public:
  void EToCompute(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp, bool cloud,
                  int16_t inputCount) override;
};

// The samples of the What-If runs (compute/monte_carlo.h), from the session's What-If record.
class MonteCarloSampler : public MonteCarlo {
 public:
  double getMonte(Session& s, int32_t trace, int32_t traces) override;
};

// The storms of the What-If runs (compute/stochastic_rain.h), stored as the main window's boxes
// "Write Unit Values", "Write  Hourly Avg", "Write Dailys" and "Write Daily MaxMin" choose.
class StochasticRainGenerator : public StochasticRainSource {
 public:
  void StochasticRain(Session& s, const std::string& dsid, vb::VbDate begin, vb::VbDate end, int32_t& count,
                      int16_t runId, int16_t trace, int16_t flag, std::vector<std::string>& texts) override;
};

// The registry's entries of the computations a station line is handed to.
std::vector<DataService> computeDataServices();

// Puts the computations' registry entries, the ET, the samples and the storms in the session's
// services.
void installComputeServices(Session& s);

}  // namespace fw

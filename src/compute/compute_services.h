#pragma once
// The computations the run calls: each is built in its own unit of this folder and overrides
// the stand-in of Computations here.
#include <vector>

#include "session/data_services.h"
#include "session/services.h"

namespace fw {

class ComputeServices : public Computations {
 public:
  void hdbcompute(Session& s, SourceCall& c) override;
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

// Puts ComputeServices and the computations' registry entries in the session's services.
void installComputeServices(Session& s);

}  // namespace fw

#pragma once
// In-memory stand-ins for the services the run calls, for tests and benchmarks: they answer from
// tables set up beforehand and record every call.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/services.h"

namespace fw {

// A scripted answer of a data service or computation.
struct FakeReply {
  std::string RetrievalText;
  std::string Error;
  int16_t DateFieldIndex = 1;
  int16_t ValueFieldIndex = 2;
};

// A call as it came in: its request, and the reply text the run's cache held then.
struct FakeCall : SourceRequest {
  std::string RetrievalText;
};

// Answers every data service and computation of the program's registry from `replies` by station
// id, else with `otherwise`; records each call as "routine station-id".
class FakeSources {
 public:
  std::map<std::string, FakeReply> replies;
  FakeReply otherwise;
  std::vector<std::string> calls;
  std::vector<FakeCall> received;  // the calls as they came in (kept only while keepCalls)
  bool keepCalls = true;
  // Runs before each reply (to move a test clock, to throw, to stop the snow service, ...).
  std::function<void(Session&, const SourceRequest&, SourceReply&, ReplyCache&)> onCall;

  // The answer of a routine.
  void answer(const std::string& routine, Session& s, ReplyCache& cache, const SourceRequest& request,
              SourceReply& reply);
};

// Installs the program's registry of data services and computations with every entry answered by
// one FakeSources.
std::shared_ptr<FakeSources> installFakeSources(Services& services);

// An internet session that can be refused.
class FakeInternet : public InternetSession {
 public:
  bool refuse = false;
  bool failOnClose = false;  // close() raises an error
  int opens = 0;
  int closes = 0;
  bool open(const std::string& agent) override;
  void close() override;
};

// A tray that shows its icon and keeps the tips it was given.
class FakeTray : public TrayIcon {
 public:
  std::vector<std::string> tips;
  bool add(const std::string& tip) override {
    tips.push_back(tip);
    return true;
  }
  void modify(const std::string& tip) override { tips.push_back(tip); }
  int removes = 0;
  void remove() override { ++removes; }
};

// A radar window that is shown until the run hides it.
class FakeRadarWindow : public RadarWindow {
 public:
  bool visible = true;
  int hides = 0;
  bool isVisible() const override { return visible; }
  void hide() override {
    visible = false;
    ++hides;
  }
  int lastImageShows = 0;
  bool showLastImage() override {
    ++lastImageShows;
    return true;
  }
};

}  // namespace fw

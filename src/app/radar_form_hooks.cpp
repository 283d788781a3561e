/*
 * Answers the radar pass's window and nowcast questions through the window model Form3 and the
 * winds aloft. The drawing hooks copy each image's and basin's fields into the model and call
 * changed() so the window repaints, and waitStep holds the pass by polling until the model's step
 * flag is set or a stop is requested. nowcastImages reads every row's options, takes the storm
 * motion from the stored nowcast file or the winds aloft, and calls the pass's readShifted once
 * per nowcast step. nowcastAdjust relies on the nowcastMade_, nowcastStart_ and options_ that
 * nowcastImages left, so it must follow that call in the same pass.
 */
#include "app/radar_form_hooks.h"

#include <cctype>
#include <chrono>
#include <optional>
#include <thread>

#include "app/date_form.h"
#include "app/radar_form.h"
#include "platform/image/image.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "radar/image_sources.h"
#include "radar/radar_io.h"
#include "radar/winds_aloft.h"
#include "session/session.h"

namespace fw {

namespace {

// How long waitStep sleeps between event pumps while no step has been asked for.
constexpr auto kStepPoll = std::chrono::milliseconds(200);

// The number right after the first `letter` that a digit follows (digits and a point only: "T1 E3"
// is 1 hour, not 1E3); 0 when there is none.
double numberAfter(const std::string& text, char letter) {
  // Stopping one short of the end guarantees a character after the letter. In "NOWCAST T1 E3 ABC"
  // the T ending NOWCAST is followed by a space and skipped, so 'T' yields 1.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != letter || !std::isdigit(static_cast<unsigned char>(text[i + 1]))) continue;
    std::size_t end = i + 1;
    // Digits and points are gathered, so "T1.5" yields 1.5.
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
      ++end;
    return vb::Val(text.substr(i + 1, end - i - 1));
  }
  return 0;
}

}  // namespace

NowcastOptions parseNowcastOptions(const std::string& options) {
  NowcastOptions o;
  const std::string text = vb::UCase(vb::Trim(options));
  // Options without NOWCAST keep every default, with Asked false.
  if (vb::InStr(text, "NOWCAST") == 0) return o;
  o.Asked = true;
  o.Hours = numberAfter(text, 'T');
  o.AdjustType = vb::toInteger(numberAfter(text, 'E'));
  // The last three characters are taken whatever they are: "NOWCAST T2 E1 ABC" gives ABC.
  o.WindsStation = vb::Right(text, 3);
  return o;
}

int32_t nowcastImageCount(double hours, int lastImageMinute, double intervalMinutes) {
  int32_t n = vb::toLong(hours);
  // Example: 2 hours, last image at minute 15, 5-minute interval gives n = 1 and 60 / 5 * 1 - 1 =
  // 11 images; at minute 30, n stays 2 and the count is 23.
  if (lastImageMinute >= 8 && lastImageMinute <= 26) --n;
  if (n < 1) n = 1;
  return vb::toLong(60.0 / intervalMinutes * n - 1);
}

bool RadarFormHooks::viewOff(bool batchMode) const {
  RadarForm& f = s_.radar.Form3;
  // Only in batch mode is the flag recomputed, from whether the window has been shown; otherwise
  // the stored flag stands.
  if (batchMode) f.RadarViewOff = !f.RadarViewShown;
  return f.RadarViewOff;
}

double RadarFormHooks::suppressRate() const {
  return s_.radar.Form3.RadarSuppressRate;
}

bool RadarFormHooks::continuous() const {
  return s_.radar.Form3.RadarContinuous;
}

void RadarFormHooks::drawImage(Session& s, const RadarImageShown& image) {
  RadarForm& f = s.radar.Form3;
  if (!f.Visible) {
    // The run opens the window and lets itself go on until the user pauses it.
    f.Visible = true;
    f.RadarViewShown = true;
    f.RadarContinuous = true;
    f.RadarStepGo = true;
    f.cmdNextCaption = "Pause";
    f.changed();
  }
  // Every image starts with the suppression off (the legend says so too); a level-2 legend names the
  // line's Z-R relation.
  f.ZRRelation = s.radar.ZRRelation;
  setRadarLegend(s, image.product, vb::Right(vb::LCase(image.imageName), 4) == ".gif");
  f.RadarSuppressRate = 0;
  f.RadarImageMode = image.imageMode;
  f.CanadaSite = image.canadian;
  // An empty path keeps the previous outline path.
  if (!image.boundaryPath.empty()) f.LastBoundaryPath = image.boundaryPath;
  // A non-nowcast image clears the shift, so its outline is drawn where the basin really is.
  if (!image.nowcast) f.NowcastShiftX = f.NowcastShiftY = 0;
  if (image.image != nullptr) drawRadarImage(f, *image.image);
  f.changed();
}

void RadarFormHooks::drawBasin(Session& s, const RadarBasinShown& basin) {
  RadarForm& f = s.radar.Form3;
  f.Caption = basin.logText;
  f.LastSummaryText = basin.logText;
  f.Label1Caption = basin.readout;
  drawRadarOutline(f, basin.outline, basin.shiftX, basin.shiftY);
  if (f.chkMaxCircles && basin.hasMaximum) drawMaxCircle(f, basin.maxX, basin.maxY);
  // Only a nonzero shift is stored, so a basin with no shift keeps the shift already held.
  if (basin.shiftX != 0 || basin.shiftY != 0) {
    f.NowcastShiftX = basin.shiftX;
    f.NowcastShiftY = basin.shiftY;
  }
  f.changed();
}

RadarStep RadarFormHooks::waitStep(Session& s) {
  RadarForm& f = s.radar.Form3;
  // The waiting_ test stops a nested call, made from inside doEvents, from starting a second wait.
  if (f.RadarContinuous || f.RadarViewOff || waiting_) return RadarStep::Go;
  waiting_ = true;
  // Cleared so that the loop runs until something sets the flag again or a stop is requested.
  f.RadarStepGo = false;
  while (!f.RadarStepGo && !s.run.StopRequested) {
    s.ui.doEvents();
    if (!f.RadarStepGo) std::this_thread::sleep_for(kStepPoll);
  }
  waiting_ = false;
  return s.run.StopRequested ? RadarStep::Stop : RadarStep::Go;
}

void RadarFormHooks::nowcastImages(Session& s, RadarNowcastPass& pass) {
  // Reset first so nowcastAdjust does nothing unless this pass makes images.
  nowcastMade_ = false;
  options_.clear();
  if (pass.rows == nullptr || !pass.readShifted) return;
  if (pass.product == "HRR" || s.settings.nowcastOff || pass.imagesRead < 1) return;
  if (!s.run.RealtimeMode && !date_form::nowcastHistory(s)) return;
  std::vector<bool> switches;
  const NowcastOptions* first = nullptr;
  for (const RadarLineRow& row : *pass.rows) {
    // switches runs parallel to the rows and tells readShifted which rows asked for a nowcast.
    options_.push_back(parseNowcastOptions(row.Options));
    switches.push_back(options_.back().Asked);
  }
  for (const NowcastOptions& o : options_)
    if (o.Asked) {
      first = &o;
      break;
    }
  // Only the first asking row's hours, type and station drive the whole pass.
  if (first == nullptr) return;
  s.radar.Form3.showAdjustType("Nowcast Type " + vb::CStr(static_cast<int32_t>(first->AdjustType)) + " " +
                               first->WindsStation);

  const RadarIo io = radarIo(s);
  const std::string windsPath = windsAloftPath(s, pass.site, pass.product);
  const std::string nowcastPath = nowcastPathFor(windsPath);
  std::optional<NowcastMotion> motion = readNowcastFile(nowcastPath);
  // The stored motion serves until it expires; after that, or when there is none, it is read again
  // from the winds-aloft file.
  if (!motion || pass.lastImageTime >= motion->Expires) {
    if (!vb::fileExists(windsPath)) {
      radarFailure(io, "Not Found: " + windsPath);
      return;
    }
    std::string path = windsPath;
    NowcastMotion fresh = motion.value_or(NowcastMotion{});
    Windsaloft(s, path, first->WindsStation, fresh.Expires, fresh.X, fresh.Y);
    // An Expires of 0 after the read means no motion was obtained, and no images are made.
    if (fresh.Expires == 0) return;
    motion = fresh;
  }

  logPaneLine(s, "-----NOWCASTS-----");
  vb::VbDate time = toIntervalGrid(pass.lastImageTime, pass.intervalMinutes);
  // nowcastStart_ separates observed values from nowcast values for nowcastAdjust.
  nowcastStart_ = time;
  const int32_t n = nowcastImageCount(first->Hours, vb::Minute(pass.lastImageTime), pass.intervalMinutes);
  // Each step moves the image by the motion times the interval: X = 0.4 with 5 minutes gives 2, so
  // the third image is offset by 6.
  const float dX = motion->X * static_cast<float>(pass.intervalMinutes);
  const float dY = motion->Y * static_cast<float>(pass.intervalMinutes);
  float offX = 0, offY = 0;
  for (int32_t k = 1; k <= n && !s.run.StopRequested; ++k) {
    time = vb::DateAdd("n", pass.intervalMinutes, time);
    offX += dX;
    offY += dY;
    pass.readShifted(time, offX, offY, switches);
  }
  nowcastMade_ = n > 0;
}

void RadarFormHooks::nowcastAdjust(Session& s, RadarNowcastPass& pass) {
  if (!nowcastMade_ || pass.series == nullptr || pass.rows == nullptr) return;
  nowcastMade_ = false;
  // The DSID named in the log is the first row's, or the pass's when there are no rows.
  std::string dsid = pass.rows->empty() ? pass.dsid : pass.rows->front().Dsid;
  try {
    std::vector<std::vector<double>> values(options_.size());
    std::vector<std::vector<vb::VbDate>> times(options_.size());
    std::vector<NowcastAdjustRow> rows;
    NowcastWindow window{-1, -1};
    bool any = false;
    for (std::size_t r = 0; r < options_.size(); ++r) {
      if (r < pass.series->Basins.size())
        for (const RadarSample& v : pass.series->Basins[r]) {
          values[r].push_back(v.Value);
          times[r].push_back(v.Time);
        }
      const int16_t type = options_[r].Asked ? options_[r].AdjustType : int16_t{0};
      any = any || type != 0;
      // Both vectors are sized before the loop, so these pointers stay valid while rows is filled.
      rows.push_back({type, &values[r], &times[r]});
      if (window.A < 0 && type != 0) {
        // The window of the first row that adjusts: its values after the last observed image.
        for (std::size_t i = 0; i < times[r].size(); ++i)
          if (times[r][i] > nowcastStart_ + 1e-9) {
            window.A = static_cast<int32_t>(i);
            break;
          }
        window.B = static_cast<int32_t>(times[r].size()) - 1;
      }
    }
    // With no adjusting row, or no value after the last observed image, the series is left
    // untouched.
    if (!any || window.A < 0) return;
    // 60 / interval is the number of images per hour, 12 for a 5-minute interval.
    const NowcastSummary summary = adjustNowcasts(rows, window, 60.0 / pass.intervalMinutes, pass.runTime,
                                                  s.wizard.WhatIf.RainAdjustFactor, StormCounts);
    // The adjusted values are written back in place, one for each sample copied from that basin.
    for (std::size_t r = 0; r < options_.size() && r < pass.series->Basins.size(); ++r)
      for (std::size_t i = 0; i < values[r].size(); ++i) pass.series->Basins[r][i].Value = values[r][i];
    reportNowcastSummary(s, summary, pass.runTime, pass.site, dsid);
  } catch (const std::exception& e) {
    const std::string text = "Nowcast: " + pass.site + " " + dsid + " " + e.what() + "... " +
                             windsAloftPath(s, pass.site, pass.product);
    radarFailure(radarIo(s), text);
  }
}

}  // namespace fw

#include "radar/radar_batch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/time_zone.h"
#include "platform/image/image.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "radar/image_lists.h"
#include "radar/image_sources.h"
#include "radar/radar_io.h"
#include "radar/radar_rain.h"
#include "radar/radar_sites.h"
#include "radar/radar_write.h"
#include "retrieval/service_servers.h"
#include "session/radar_hooks.h"
#include "session/services.h"
#include "session/session.h"
#include "session/window_choices.h"
#include "store/store_engine.h"

namespace fw {

namespace {

constexpr double kMinutesPerDay = 1440;
constexpr double kMinimumLookBackMinutes = 8;
constexpr double kFromLastUpdateMinutes = 300;
constexpr double kGifLookBackMinutes = 100;
constexpr double kListEndMinutes = 2;  // the list reaches this far past the run time
constexpr double kSingleRadarMiles = 150;
constexpr int kDownloadGapSeconds = 90;  // between two images, in batch
constexpr size_t kFullImageBytes = 14000;
constexpr size_t kStubBytes = 110;
// The size a download without a PNG or GIF signature counts as: below kMissingBytes, above
// kTimedOutBytes, so it is a missing image and the loop goes on.
constexpr size_t kNoPictureBytes = 101;
constexpr size_t kMissingBytes = 200;
constexpr size_t kTimedOutBytes = 10;
constexpr double kSameMinute = 0.5 / 1440;

// One image of the list.
struct ListedImage {
  std::string name;
  std::string url;
  vb::VbDate localTime = 0;
};

// The list, or why there is none.
struct ImageList {
  std::vector<ListedImage> images;
  std::string failure;  // "no connection", "radar down", ...
  bool noConnection = false;
};

bool isMapServiceProduct(const std::string& product) {
  return product == "A2M" || product == "NCQ" || product == "HRR" || product == "NCR";
}

// Names of a listing with their times (each UTC time made local by the offset in force at it);
// a name without a time is left out.
void addNamed(ImageList& list, const RadarImageListing& listing,
              const std::function<std::string(const std::string& name, vb::VbDate utc)>& urlOf) {
  for (int32_t i = 0; i < listing.Count && i < static_cast<int32_t>(listing.Names.size()); ++i) {
    const std::string& name = listing.Names[static_cast<size_t>(i)];
    const auto utc = radarNameTime(name);
    if (!utc) continue;
    list.images.push_back({name, urlOf(name, *utc), utcToLocal(*utc)});
  }
}

// A listing's images in time order, only those of the window: a listing may hold earlier or later
// entries than were asked for, and may list the newest first.
void keepWindow(ImageList& list, vb::VbDate startLocal, vb::VbDate endLocal) {
  constexpr double kSlack = 1e-6;
  std::erase_if(list.images, [&](const ListedImage& i) {
    return i.localTime < startLocal - kSlack || i.localTime > endLocal + kSlack;
  });
  std::stable_sort(list.images.begin(), list.images.end(),
                   [](const ListedImage& a, const ListedImage& b) { return a.localTime < b.localTime; });
}

bool listingFailed(ImageList& list, const RadarImageListing& listing) {
  if (listing.Count == 0) {
    list.failure = "no connection";
    list.noConnection = true;
    return true;
  }
  if (listing.Count < 0) {
    list.failure = "radar down";
    return true;
  }
  return false;
}

struct ListInputs {
  RadarSource source;
  std::string site, product, stationId;
  vb::VbDate startLocal = 0, endLocal = 0;  // the window of image times
  double utcOffsetHours = 0;                // at the run time, for the model forecast's log line
  double hourShift = 0;                     // hours an HRR line's times are moved by
  double forecastHours = 0;
  int16_t imageMode = 0;
  bool fullListing = false;
  bool snow = false;
};

ImageList buildList(Session& s, const ListInputs& in, const RadarIo& io) {
  ImageList list;
  const RadarHosts hosts = radarHosts(s);
  // Each end of the window by the offset in force at it, and each image time back to local by the
  // offset in force at that time: a window across a change of daylight-saving time is asked for and
  // read at its own times.
  const double shift = in.hourShift / 24.0;
  const vb::VbDate startUtc = localToUtc(in.startLocal) + shift;
  const vb::VbDate endUtc = localToUtc(in.endLocal) + shift;
  auto localOf = [&](vb::VbDate utc) { return utcToLocal(utc) - shift; };
  auto mapBox = [&](int& imageSize) {
    ensureRadarSites(s.radar.RadarSites, s.programFolder, io);
    double miles = kSingleRadarMiles;
    const std::string box = RadarSiteBox(s.radar.RadarSites, miles, in.site);
    imageSize = vb::InStr(in.site, "ZZ") > 0 ? static_cast<int>(miles) : 0;
    return box;
  };
  switch (in.source) {
    case RadarSource::ArchiveList: {
      const std::string url = archiveListUrl(hosts, in.site, in.product, startUtc, endUtc);
      const RadarImageListing listing =
          RadarImageList(in.imageMode, false, true, url, in.site, in.product, io);
      if (listingFailed(list, listing)) return list;
      addNamed(list, listing, [&](const std::string& name, vb::VbDate utc) {
        return archiveImageUrl(hosts, utc, in.site, in.product, name);
      });
      keepWindow(list, in.startLocal, in.endLocal);
      return list;
    }
    case RadarSource::WmsReflectivity:
    case RadarSource::WmsA2m: {
      int size = 0;
      const std::string box = mapBox(size);
      const bool a2m = in.source == RadarSource::WmsA2m;
      const double interval = radarSourceRow(in.source).intervalMinutes;
      for (vb::VbDate t : wmsImageTimes(toIntervalGrid(startUtc, interval), endUtc, interval, a2m ? 0 : 1)) {
        const std::string name = in.site + "_" + in.product + "_" + vb::Format(t, "yyyymmddhhnn") + ".png";
        list.images.push_back(
            {name, a2m ? wmsA2mUrl(hosts, box, size, t) : wmsReflectivityUrl(hosts, in.product, box, size, t),
             localOf(t)});
      }
      return list;
    }
    case RadarSource::WmsHrrr: {
      int size = 0;
      const std::string box = mapBox(size);
      const std::string json = io.fetch(hrrrModelTimeUrl(hosts));
      const HrrrListing hl =
          hrrrListing(json, s.radar.HrrrModelTime, in.forecastHours, in.utcOffsetHours, io);
      for (int minute : hl.minutes) {
        const vb::VbDate t = hl.modelTimeUtc + minute / kMinutesPerDay;
        const std::string name = in.site + "_HRR_" + vb::Format(t, "yyyymmddhhnn") + ".png";
        list.images.push_back({name, wmsHrrrUrl(hosts, box, size, minute), localOf(t)});
      }
      return list;
    }
    case RadarSource::Ridge2:
    case RadarSource::Ridge1: {
      const bool ridge2 = in.source == RadarSource::Ridge2;
      std::string listUrl;
      if (in.fullListing)
        listUrl = ridge2 ? ridge2FullListingUrl(ridge2ImageBase(hosts), in.site)
                         : ridge1SiteFolder(ridge1Folder(hosts), in.product, in.site);
      else
        listUrl = ridge2 ? ridge2ShortListingUrl(hosts, in.site, in.product)
                         : ridge1ShortListingUrl(ridge1Folder(hosts), in.site, in.product);
      const RadarImageListing listing =
          RadarImageList(in.imageMode, in.fullListing, false, listUrl, in.site, in.product, io);
      if (listingFailed(list, listing)) return list;
      const std::string folder = ridge1SiteFolder(ridge1Folder(hosts), in.product, in.site);
      addNamed(list, listing, [&](const std::string& name, vb::VbDate) {
        return ridge2 ? ridge2ImageUrl(hosts, in.product, name) : ridge1ImageUrl(folder, name);
      });
      keepWindow(list, in.startLocal, in.endLocal);
      return list;
    }
    case RadarSource::CanadaCappi: {
      const double interval = canadaIntervalMinutes(in.stationId);
      for (vb::VbDate t : canadaImageTimes(startUtc, endUtc, interval)) {
        const std::string name = in.site + "_" + in.product + "_" + vb::Format(t, "yyyymmddhhnn") + ".gif";
        list.images.push_back({name, canadaImageUrl(hosts, in.site, in.snow, t), localOf(t)});
      }
      return list;
    }
    case RadarSource::FileList:
      list.failure = "images from a radar file list are read with the window";
      return list;
  }
  return list;
}

// The picture of the last image read, kept as the site's image file for the radar view.
void keepLastImage(Session& s, const RadarIo& io, const std::string& site, const std::string& product,
                   int16_t imageMode, const std::string& bytes, vb::VbDate time) {
  const std::filesystem::path folder = radarFolder(s);
  const std::filesystem::path file = folder / (site + "_" + product + (imageMode != 0 ? ".png" : "_0.gif"));
  const std::string failed = ConvertRadarImage(bytes, file);
  if (!failed.empty()) {
    io.errorLog(failed);
    return;
  }
  SetFileDate(file, time);
  s.services.radarHooks->imageSaved(s, file.string());
}

}  // namespace

RadarLookBack radarLookBack(vb::VbDate lastUpdate, vb::VbDate runTime, double intervalMinutes,
                            double maxHours, bool pngOrCanada) {
  double minutes = vb::Fix((runTime - lastUpdate) * kMinutesPerDay + 1e-6);
  vb::VbDate lu = lastUpdate;
  if (minutes < kMinimumLookBackMinutes) {
    lu = runTime - kMinimumLookBackMinutes / kMinutesPerDay;
    minutes = kMinimumLookBackMinutes;
  }
  std::optional<vb::VbDate> start;
  if (minutes < kFromLastUpdateMinutes) start = lu + intervalMinutes / kMinutesPerDay;
  const double most = maxHours * 60;
  if (minutes > most) {
    if (pngOrCanada) {
      minutes = most;
      start.reset();
    } else {
      minutes = kGifLookBackMinutes;
    }
  }
  RadarLookBack r;
  r.minutes = minutes;
  r.start = toIntervalGrid(start ? *start : runTime - minutes / kMinutesPerDay, intervalMinutes);
  return r;
}

namespace {

bool digitsAt(const std::string& text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  for (size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

std::optional<vb::VbDate> radarNameTime(const std::string& name) {
  for (size_t p = name.find('_'); p != std::string::npos; p = name.find('_', p + 1)) {
    std::string digits;
    if (digitsAt(name, p + 1, 12))
      digits = name.substr(p + 1, 12);
    else if (digitsAt(name, p + 1, 8) && p + 9 < name.size() && name[p + 9] == '_' &&
             digitsAt(name, p + 10, 4))
      digits = name.substr(p + 1, 8) + name.substr(p + 10, 4);
    else
      continue;
    const int year = std::stoi(digits.substr(0, 4)), month = std::stoi(digits.substr(4, 2));
    const int day = std::stoi(digits.substr(6, 2)), hour = std::stoi(digits.substr(8, 2));
    const int minute = std::stoi(digits.substr(10, 2));
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > vb::daysInMonth(year, month) || hour > 23 ||
        minute > 59)
      continue;
    return vb::DateSerial(year, month, day) + vb::TimeSerial(hour, minute, 0);
  }
  return std::nullopt;
}

RadarDownload judgeRadarDownload(const std::string& bytes) {
  size_t n = bytes.size();
  if (n < kFullImageBytes) {
    if (n > kStubBytes) n = kFullImageBytes;
    const std::string head = bytes.substr(0, 6);
    if (head.find("PNG") == std::string::npos && head.find("GIF") == std::string::npos) n = kNoPictureBytes;
  }
  if (n >= kMissingBytes) return RadarDownload::Image;
  return bytes.size() < kTimedOutBytes ? RadarDownload::TimedOut : RadarDownload::Missing;
}

RadarPassKind radarPassKind(const Session& s, const std::string& stationId, const std::string& product) {
  const bool canada = s.radar.RadarCanadaFlag;
  RadarPassKind k;
  k.intervalMinutes = canada ? canadaIntervalMinutes(stationId) : 5;
  // The map-service products read as level-2 images (A2M as rate-coloured), on every line of the
  // pass.
  int16_t imageMode = s.radar.RadarImageMode;
  const RadarListing listing = windowChoices(s).radarListing;
  bool archive = listing == RadarListing::Archive;
  if (isMapServiceProduct(product)) {
    imageMode = effectiveImageMode(-1, product);
    archive = true;
  }
  if (canada) imageMode = 0;

  RadarSourceInputs choice;
  choice.readFromFile = listing == RadarListing::FileList;
  choice.canadaSite = canada;
  choice.archiveFlag = archive;
  choice.product = product;
  choice.imageMode = imageMode;
  k.source = chooseRadarSource(choice);
  // The Ridge image folders were retired on 2020-12-16: the same site and product come from the
  // archive's GIS ridge images and JSON lists, unless "NWS Radar Road=Ridge" asks the folders.
  if ((k.source == RadarSource::Ridge1 || k.source == RadarSource::Ridge2) && !s.radar.NwsRadarRidgeRoad) {
    k.source = RadarSource::ArchiveList;
    k.ridgeReplaced = true;
  }
  k.olderPointFileMode = imageMode;
  // The archive's site images are PNGs drawn in the archive's own colour ramps, its N0R images as
  // much as its N0Q ones: level-2 images, whatever kind the line's parameter names ("N0R" and
  // "N0R-Ridge" name the level-3 GIFs of the Ridge1 folders).
  if (k.source == RadarSource::ArchiveList && isRainProduct(product, false)) imageMode = 2;
  k.imageMode = imageMode;
  // The map service's A2M images come every 4 minutes: each is its own step (on a 5-minute grid
  // every fifth image would land on the time of the one before and be lost).
  if (k.source == RadarSource::WmsA2m) k.intervalMinutes = radarSourceRow(k.source).intervalMinutes;
  return k;
}

void setupRadarPass(RadarPass& pass, const Session& s, const RadarPassKind& kind, const std::string& site,
                    const std::string& product) {
  const bool canada = s.radar.RadarCanadaFlag;
  pass.site = site;
  pass.product = product;
  pass.rain.RadarImageMode = kind.imageMode;
  pass.rain.Product = product;
  pass.rain.CanadaSite = canada;
  pass.rain.RadarTotalsFlag = product == "PTA" || product == "N1P";
  pass.rain.ZRRelation = s.radar.ZRRelation;
  pass.rain.CanadaColumn = s.radar.CanadaColumn;
  pass.rain.Level2Column = level2Column(product, false, false);
  pass.olderPointFileMode = kind.olderPointFileMode;
  pass.rainProduct = isRainProduct(product, canada);
  pass.intervalMinutes = kind.intervalMinutes;
  const WindowChoices w = windowChoices(s);
  pass.metric = w.metric;
  pass.saveRadar = w.saveRadar;
  pass.saveRadarInches = w.saveRadarInches;
  pass.beep = w.beep;
}

namespace {

// The basin rows of the call: the calling line's own when the run gathered none.
std::vector<RadarLineRow> callRows(const RadarCall& c) {
  if (!c.Rows.empty()) return c.Rows;
  RadarLineRow row;
  row.StationId = vb::UCase(c.StationId);
  row.Dsid = c.Dsid;
  row.Label = c.SiteName;
  row.DataType = c.ValueClass;
  row.Inversion = c.Triples[1].shift;
  row.Adjustment = c.Triples[1].formula;
  return {row};
}

// One radar pass as its steps share it: the line, the kind of its images, the window, and what the
// image loop leaves for the nowcast and the write-out.
struct RadarRun {
  RadarRun(Session& session, RadarCall& call, const RadarIo& radarIo)
      : s(session), c(call), io(radarIo), rows(callRows(call)) {}
  Session& s;
  RadarCall& c;
  const RadarIo& io;
  std::vector<RadarLineRow> rows;
  std::string site, product;
  RadarPassKind kind;
  bool canada = false;
  bool archive = false;
  double utcOffsetHours = 0;
  double hourShift = 0;
  vb::VbDate startLocal = 0, endLocal = 0;  // the window of image times
  // The image loop's results.
  std::string lastBytes;
  vb::VbDate lastTime = 0;
  vb::VbDate newestTime = 0;
  bool lastMissing = false;
  std::string stopText;
  std::string basinErrors;

  // A failure of the whole pass: LastError, the error log (a box unless in batch) and the call.
  void report(const std::string& description, const std::string& text) {
    c.Error = site + " " + product + " " + c.Dsid + " " + description + "... " + text;
    radarFailure(io, c.Error);
  }
};

void sayRidgeReplacedOnce(Session& s, const RadarIo& io) {
  if (s.retrieval.RoadsSaid.insert(kNwsRadarService).second)
    io.errorLog(
        "Radar lines whose listing option names the Ridge image folders of \"NWS Radar Server=\" (retired on "
        "2020-12-16) read the same site and product from the archive's GIS ridge images and JSON lists "
        "(\"IEM Server=\"); \"NWS Radar Road=Ridge\" still asks the folders.");
}

// Step 1, the window: in real-time mode from the basins' last update to the run time, in a history
// run the call's piece of the window (else the typed dates).
void chooseWindow(RadarRun& r) {
  Session& s = r.s;
  if (s.run.RealtimeMode) {
    vb::VbDate lastUpdate = 0;
    double lastValue = 0;
    storeLastUpdate(s, r.c.Dsid, lastUpdate, lastValue);
    const RadarLookBack back = radarLookBack(lastUpdate, s.run.RunDateTime, r.kind.intervalMinutes,
                                             r.io.window.radarMaxHours, r.kind.imageMode != 0 || r.canada);
    r.startLocal = back.start;
    r.endLocal = s.run.RunDateTime + kListEndMinutes / kMinutesPerDay;
    return;
  }
  r.startLocal = r.c.WindowBegin;
  r.endLocal = r.c.WindowEnd;
  if (r.startLocal == 0) r.startLocal = vb::CDate(r.io.window.beginDate);
  if (r.endLocal == 0) r.endLocal = vb::CDate(r.io.window.endDate);
  if (!r.archive && !r.canada)
    radarNotice(r.io,
                "Historical radar GIF images older than 4 hours may be unavailable.  Use Ridge2 Iowa Mesonet "
                "PNG or the NOAA Weather and Climate Toolkit.");
}

// Step 2, the list of the window's images; false (the pass reported) when there is none.
bool listImages(RadarRun& r, ImageList& list) {
  ListInputs in;
  in.site = r.site;
  in.product = r.product;
  in.stationId = r.c.StationId;
  in.startLocal = r.startLocal;
  in.endLocal = r.endLocal;
  in.utcOffsetHours = r.utcOffsetHours;
  in.hourShift = r.hourShift;
  in.forecastHours = r.c.HrrrHours;
  in.imageMode = r.kind.imageMode;
  in.fullListing = r.io.window.radarListing == RadarListing::FullListing;
  in.snow = r.s.radar.CanadaColumn == 1;
  in.source = r.kind.source;
  try {
    list = buildList(r.s, in, r.io);
  } catch (const std::exception& e) {
    r.report(e.what(), "");
    return false;
  }
  if (list.failure.empty()) return true;
  if (list.noConnection) r.c.ConnectionStatus = kRadarNoConnection;
  r.report("", list.failure);
  return false;
}

// A basin fails alone: its text goes to the error log once and fails the line, the other basins go on.
struct BasinFailures {
  RadarRun& r;
  const RadarPass& pass;
  std::vector<bool> said;
  void sayNew() {
    said.resize(pass.basins.size(), false);
    for (size_t j = 0; j < pass.basins.size(); ++j) {
      const RadarBasin& b = pass.basins[j];
      if (b.mask || said[j]) continue;
      said[j] = true;
      const std::string text = r.site + " " + r.product + " " + b.row.Dsid + " " + b.error + "... ";
      r.io.errorLog(text);
      r.basinErrors += (r.basinErrors.empty() ? "" : " ") + text;
    }
  }
};

// An image that is none of the product's: said in the log pane and the error log, the last one
// only when it was a picture of another size (nothing of it is stored).
void sayMissing(RadarRun& r, const ListedImage& image, RadarImageResult result, const RadarPass& pass,
                bool last) {
  std::string text = vb::Format(image.localTime, " hh:mm ") + image.name + " missing!";
  if (result == RadarImageResult::WrongSize) text += " " + pass.wrongSizeText;
  r.lastMissing = last;
  if (result == RadarImageResult::WrongSize || !last) {
    r.io.logPane(text);
    r.io.errorLog(r.c.Dsid + " " + text);
  }
}

// Step 3, the images: each downloaded and read over every basin of the pass, until the list ends,
// no basin is left, a download times out or the user stops.
void readImages(RadarRun& r, RadarPass& pass, const ImageList& list, BasinFailures& failures) {
  Session& s = r.s;
  auto previous = std::chrono::steady_clock::now();
  const size_t count = list.images.size();
  auto anyBasin = [&] {
    return std::any_of(pass.basins.begin(), pass.basins.end(),
                       [](const RadarBasin& b) { return b.mask.has_value(); });
  };
  for (size_t i = 0; i < count && (pass.basins.empty() || anyBasin()); ++i) {
    const ListedImage& image = list.images[i];
    if (s.run.BatchMode &&
        std::chrono::steady_clock::now() - previous > std::chrono::seconds(kDownloadGapSeconds)) {
      r.stopText = " Radar download timed out.";
      r.c.ConnectionStatus = kRadarNoConnection;
      break;
    }
    if (r.io.progress)
      r.io.progress("R" + vb::CStr(static_cast<int32_t>(i + 1)) + " of " +
                    vb::CStr(static_cast<int32_t>(count)));
    std::string bytes = r.io.fetch(image.url);
    if (bytes.empty()) bytes = r.io.fetch(image.url);
    ++s.radar.RadarImagesFetched;
    previous = std::chrono::steady_clock::now();
    const RadarDownload judged = judgeRadarDownload(bytes);
    if (judged == RadarDownload::TimedOut) {
      r.stopText = vb::Format(image.localTime, " hh:mm ") + image.name + " timed out!";
      r.c.ConnectionStatus = kRadarNoConnection;
      break;
    }
    RadarImageResult result = RadarImageResult::NotAnImage;
    if (judged == RadarDownload::Image) result = readRadarImage(s, pass, bytes, image.localTime);
    failures.sayNew();
    if (result == RadarImageResult::Stopped) break;
    if (result == RadarImageResult::WrongSize || result == RadarImageResult::NotAnImage) {
      sayMissing(r, image, result, pass, i + 1 == count);
      continue;
    }
    r.lastMissing = false;
    ++r.c.ImagesRead;
    r.lastBytes = std::move(bytes);
    r.lastTime = toIntervalGrid(image.localTime, r.kind.intervalMinutes);
    r.newestTime = std::max(r.newestTime, r.lastTime);
    for (const std::string& line : vb::Split(pass.log, "\r\n"))
      if (!line.empty()) r.io.logPane(line);
    s.ui.doEvents();
  }
}

// Step 4, the nowcast after the last image (the hooks do nothing until a nowcast is installed). A
// history run makes it after the last image of its window (its last piece), so that an event can
// be replayed with the nowcast a run at its end would have made.
void nowcast(RadarRun& r, RadarPass& pass) {
  Session& s = r.s;
  const bool windowEnd = s.run.RealtimeMode || r.c.WindowEnd == 0 ||
                         r.c.WindowEnd >= vb::CDate(r.io.window.endDate) - kSameMinute;
  if (r.c.ImagesRead == 0 || r.product == "HRR" || !r.stopText.empty() || !windowEnd) return;
  RadarNowcastPass now;
  now.site = r.site;
  now.product = r.product;
  now.dsid = r.c.Dsid;
  now.intervalMinutes = r.kind.intervalMinutes;
  now.lastImageTime = r.lastTime;
  now.runTime = s.run.RealtimeMode ? s.run.RunDateTime : r.lastTime;
  now.imagesRead = r.c.ImagesRead;
  now.lastImageBytes = &r.lastBytes;
  now.rows = &r.rows;
  now.series = &pass.series;
  now.readShifted = [&](vb::VbDate t, float x, float y, const std::vector<bool>& on) {
    RadarShift shift{x, y, &on};
    readRadarImage(s, pass, r.lastBytes, t, &shift);
  };
  s.services.radarHooks->nowcastImages(s, now);
  s.services.radarHooks->nowcastAdjust(s, now);
  if (!now.error.empty()) {
    r.io.lastError(now.error);
    r.io.errorLog(now.error);
  }
}

// Step 5, the write-out of every basin, and the last image kept for the radar view.
void writeOut(RadarRun& r, const RadarPass& pass, const std::filesystem::path& folder) {
  Session& s = r.s;
  if (r.c.ImagesRead > 0) {
    RadarWriteInputs w;
    w.fromFiles = r.kind.source == RadarSource::FileList;
    w.rainProduct = pass.rainProduct;
    w.updateTime = r.newestTime;
    w.historyBegin = s.run.RealtimeMode ? 0 : r.startLocal;
    writeRadarSeries(s, r.rows, pass.series, w);
    keepLastImage(s, r.io, r.site, r.product, r.kind.imageMode, r.lastBytes, r.lastTime);
    if (r.lastMissing)
      r.io.errorLog("Last radar pic missing not saved: " +
                    (folder / (r.site + "_" + r.product + ".png")).string());
  } else if (r.stopText.empty() && r.basinErrors.empty()) {
    r.io.logPane(" No new radar since " + vb::Format(r.startLocal, "mm/dd hh:mm"));
  }
  if (!r.stopText.empty()) r.report("", r.stopText);
  if (!r.basinErrors.empty() && r.c.Error.empty()) {
    r.io.lastError(r.basinErrors);
    r.c.Error = r.basinErrors;
  }
}

}  // namespace

void radarrainupdate(Session& s, RadarCall& c) {
  const RadarIo io = radarIo(s);
  c.Error.clear();
  c.ImagesRead = 0;
  RadarRun r(s, c, io);
  r.site =
      vb::InStr(c.StationId, "-") > 0 ? vb::Mid(c.StationId, vb::InStr(c.StationId, "-") + 1) : c.StationId;
  r.product = c.Product;
  r.canada = s.radar.RadarCanadaFlag;
  r.kind = radarPassKind(s, c.StationId, r.product);
  r.archive = r.kind.source == RadarSource::ArchiveList || isMapServiceProduct(r.product);
  if (r.kind.ridgeReplaced) sayRidgeReplacedOnce(s, io);
  bool daylight = false;
  r.utcOffsetHours = TZOffset(s.clock, daylight);
  if (r.product == "HRR" && c.HourShift != 0) {
    r.hourShift = c.HourShift;
    r.utcOffsetHours += r.hourShift;
    c.HourShift = 0;
  }

  RadarPass pass;
  setupRadarPass(pass, s, r.kind, r.site, r.product);
  // Rain read through a colour table that holds no colour of the images would be no rain at all,
  // stored as if the sky were clear: the line fails, naming the file, before anything is asked.
  if (pass.rainProduct)
    if (const std::string fault = colourTableFault(s.radar, pass.rain); !fault.empty()) {
      r.report("", fault);
      return;
    }

  chooseWindow(r);
  ImageList list;
  if (!listImages(r, list)) return;
  const std::filesystem::path folder = radarFolder(s);
  loadRadarBasins(pass, r.rows, folder);
  BasinFailures failures{r, pass, {}};
  failures.sayNew();
  readImages(r, pass, list, failures);
  // Boxes no image of the pass held: their point files were drawn on none of them.
  if (c.ImagesRead == 0 && r.stopText.empty()) {
    failBasinsOffEveryImage(pass);
    failures.sayNew();
  }
  nowcast(r, pass);
  writeOut(r, pass, folder);
}

}  // namespace fw

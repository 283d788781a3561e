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
#include "store/update_rows.h"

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
void keepLastImage(Session& s, const std::string& site, const std::string& product, int16_t imageMode,
                   const std::string& bytes, vb::VbDate time) {
  const std::filesystem::path folder = radarFolder(s);
  const std::filesystem::path file = folder / (site + "_" + product + (imageMode != 0 ? ".png" : "_0.gif"));
  const std::string failed = ConvertRadarImage(bytes, file);
  if (!failed.empty()) {
    s.errlog.writeLine(failed);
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
    if (head.find("PNG") == std::string::npos && head.find("GIF") == std::string::npos) n = 101;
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
  bool archive = s.form.optLongDir == 2;
  if (isMapServiceProduct(product)) {
    imageMode = effectiveImageMode(-1, product);
    archive = true;
  }
  if (canada) imageMode = 0;

  RadarSourceInputs choice;
  choice.readFromFile = s.form.optLongDir == 3;
  choice.canadaSite = canada;
  choice.archiveFlag = archive;
  choice.product = product;
  choice.imageMode = imageMode;
  k.source = chooseRadarSource(choice);
  // The Ridge image folders were retired on 2020-12-16: the same site and product come from the
  // archive's GIS ridge images and JSON lists, unless "NWS Radar Road=Ridge" asks the folders.
  if ((k.source == RadarSource::Ridge1 || k.source == RadarSource::Ridge2) && !s.retrieval.NwsRadarRidgeRoad) {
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
  pass.metric = s.form.chkMetric.ticked();
}

void radarrainupdate(Session& s, RadarCall& c) {
  const RadarIo io = radarIo(s);
  c.Error.clear();
  c.ImagesRead = 0;
  std::vector<RadarLineRow> rows = c.Rows;
  if (rows.empty()) {
    RadarLineRow row;
    row.StationId = vb::UCase(c.StationId);
    row.Dsid = c.Dsid;
    row.Label = c.SiteName;
    row.DataType = c.ValueClass;
    row.Inversion = c.Triples[1].shift;
    row.Adjustment = c.Triples[1].formula;
    rows.push_back(row);
  }
  const std::string site =
      vb::InStr(c.StationId, "-") > 0 ? vb::Mid(c.StationId, vb::InStr(c.StationId, "-") + 1) : c.StationId;
  const std::string product = c.Product;
  const bool canada = s.radar.RadarCanadaFlag;
  const RadarPassKind kind = radarPassKind(s, c.StationId, product);
  const RadarSource source = kind.source;
  const int16_t imageMode = kind.imageMode;
  const double interval = kind.intervalMinutes;
  const bool archive = source == RadarSource::ArchiveList || isMapServiceProduct(product);
  if (kind.ridgeReplaced && s.retrieval.RoadsSaid.insert(kNwsRadarService).second)
    s.errlog.writeLine(
        "Radar lines whose listing option names the Ridge image folders of \"NWS Radar Server=\" (retired on "
        "2020-12-16) read the same site and product from the archive's GIS ridge images and JSON lists "
        "(\"IEM Server=\"); \"NWS Radar Road=Ridge\" still asks the folders.");

  bool daylight = false;
  double offset = TZOffset(s.clock, daylight);
  double hourShift = 0;
  if (product == "HRR" && c.HourShift != 0) {
    hourShift = c.HourShift;
    offset += hourShift;
    c.HourShift = 0;
  }

  // The window of image times.
  vb::VbDate startLocal = 0, endLocal = 0;
  if (s.run.RealtimeMode) {
    vb::VbDate lastUpdate = 0;
    double lastValue = 0;
    s.store.HdbUseDAO ? hdblastupdateDAO(s, c.Dsid, lastUpdate, lastValue)
                      : hdblastupdate(s, c.Dsid, lastUpdate, lastValue);
    const RadarLookBack back = radarLookBack(lastUpdate, s.run.RunDateTime, interval,
                                             vb::Val(s.form.txtRadarMaxHrs.Text), imageMode != 0 || canada);
    startLocal = back.start;
    endLocal = s.run.RunDateTime + kListEndMinutes / kMinutesPerDay;
  } else {
    startLocal = c.WindowBegin;
    endLocal = c.WindowEnd;
    if (startLocal == 0) startLocal = vb::CDate(s.form.TextBegindate.Text);
    if (endLocal == 0) endLocal = vb::CDate(s.form.TextEnddate.Text);
    if (!archive && !canada)
      radarNotice(
          io,
          "Historical radar GIF images older than 4 hours may be unavailable.  Use Ridge2 Iowa Mesonet "
          "PNG or the NOAA Weather and Climate Toolkit.");
  }

  ListInputs in;
  in.site = site;
  in.product = product;
  in.stationId = c.StationId;
  in.startLocal = startLocal;
  in.endLocal = endLocal;
  in.utcOffsetHours = offset;
  in.hourShift = hourShift;
  in.forecastHours = c.HrrrHours;
  in.imageMode = imageMode;
  in.fullListing = s.form.optLongDir == 0;
  in.snow = s.radar.CanadaColumn == 1;
  in.source = source;

  auto report = [&](const std::string& description, const std::string& text) {
    s.run.LastError = site + " " + product + " " + c.Dsid + " " + description + "... " + text;
    radarFailure(io, s.run.LastError);
    c.Error = s.run.LastError;
  };

  ImageList list;
  try {
    list = buildList(s, in, io);
  } catch (const std::exception& e) {
    report(e.what(), "");
    return;
  }
  if (!list.failure.empty()) {
    if (list.noConnection) c.ConnectionStatus = -8;
    report("", list.failure);
    return;
  }

  RadarPass pass;
  setupRadarPass(pass, s, kind, site, product);
  const std::filesystem::path folder = radarFolder(s);
  loadRadarBasins(pass, rows, folder);
  std::string basinErrors;
  // A basin fails alone: its text goes to the log and fails the line, the other basins go on.
  std::vector<bool> failed(pass.basins.size(), false);
  auto reportFailedBasins = [&] {
    for (size_t j = 0; j < pass.basins.size(); ++j) {
      const RadarBasin& b = pass.basins[j];
      if (b.mask || failed[j]) continue;
      failed[j] = true;
      const std::string text = site + " " + product + " " + b.row.Dsid + " " + b.error + "... ";
      s.errlog.writeLine(text);
      basinErrors += (basinErrors.empty() ? "" : " ") + text;
    }
  };
  reportFailedBasins();

  // The image loop.
  std::string lastBytes;
  vb::VbDate lastTime = 0;
  vb::VbDate newestTime = 0;
  bool lastMissing = false;
  std::string stopText;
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
      stopText = " Radar download timed out.";
      c.ConnectionStatus = -8;
      break;
    }
    s.form.Label11.Caption =
        "R" + vb::CStr(static_cast<int32_t>(i + 1)) + " of " + vb::CStr(static_cast<int32_t>(count));
    std::string bytes = io.fetch(image.url);
    if (bytes.empty()) bytes = io.fetch(image.url);
    ++s.radar.RadarImagesFetched;
    previous = std::chrono::steady_clock::now();
    RadarDownload judged = judgeRadarDownload(bytes);
    if (judged == RadarDownload::TimedOut) {
      stopText = vb::Format(image.localTime, " hh:mm ") + image.name + " timed out!";
      c.ConnectionStatus = -8;
      break;
    }
    RadarImageResult result = RadarImageResult::NotAnImage;
    if (judged == RadarDownload::Image) result = readRadarImage(s, pass, bytes, image.localTime);
    reportFailedBasins();
    if (result == RadarImageResult::Stopped) break;
    if (result == RadarImageResult::WrongSize) {
      // A picture, but not of the product's images (another service's, an error picture): the image
      // is missing, and said so even when it is the last, as nothing of it is stored.
      const std::string text =
          vb::Format(image.localTime, " hh:mm ") + image.name + " missing! " + pass.wrongSizeText;
      lastMissing = i + 1 == count;
      s.form.Text1.append(text + "\r\n");
      s.errlog.writeLine(c.Dsid + " " + text);
      continue;
    }
    if (result == RadarImageResult::NotAnImage) {
      // An error page, a stub or bytes that are no picture: the image is missing.
      const std::string text = vb::Format(image.localTime, " hh:mm ") + image.name + " missing!";
      lastMissing = i + 1 == count;
      if (!lastMissing) {
        s.form.Text1.append(text + "\r\n");
        s.errlog.writeLine(c.Dsid + " " + text);
      }
      continue;
    }
    lastMissing = false;
    ++c.ImagesRead;
    lastBytes = std::move(bytes);
    lastTime = toIntervalGrid(image.localTime, interval);
    newestTime = std::max(newestTime, lastTime);
    for (const std::string& line : vb::Split(pass.log, "\r\n"))
      if (!line.empty()) logPaneLine(s, line);
    s.ui.doEvents();
  }

  // Boxes no image of the pass held: their point files were drawn on none of them.
  if (c.ImagesRead == 0 && stopText.empty()) {
    failBasinsOffEveryImage(pass);
    reportFailedBasins();
  }

  // The nowcast, after the last image (the hooks do nothing until a nowcast is installed). A
  // history run makes it after the last image of its window (its last piece), so that an event can
  // be replayed with the nowcast a run at its end would have made.
  const bool windowEnd = s.run.RealtimeMode || c.WindowEnd == 0 ||
                         c.WindowEnd >= vb::CDate(s.form.TextEnddate.Text) - kSameMinute;
  if (c.ImagesRead > 0 && product != "HRR" && stopText.empty() && windowEnd) {
    RadarNowcastPass now;
    now.site = site;
    now.product = product;
    now.dsid = c.Dsid;
    now.intervalMinutes = interval;
    now.lastImageTime = lastTime;
    now.runTime = s.run.RealtimeMode ? s.run.RunDateTime : lastTime;
    now.imagesRead = c.ImagesRead;
    now.lastImageBytes = &lastBytes;
    now.rows = &rows;
    now.series = &pass.series;
    now.readShifted = [&](vb::VbDate t, float x, float y, const std::vector<bool>& on) {
      RadarShift shift{x, y, &on};
      readRadarImage(s, pass, lastBytes, t, &shift);
    };
    s.services.radarHooks->nowcastImages(s, now);
    s.services.radarHooks->nowcastAdjust(s, now);
    if (!now.error.empty()) {
      s.run.LastError = now.error;
      s.errlog.writeLine(now.error);
    }
  }

  // The write-out of every basin.
  if (c.ImagesRead > 0) {
    RadarWriteInputs w;
    w.fromFiles = in.source == RadarSource::FileList;
    w.rainProduct = pass.rainProduct;
    w.updateTime = newestTime;
    w.historyBegin = s.run.RealtimeMode ? 0 : startLocal;
    writeRadarSeries(s, rows, pass.series, w);
    keepLastImage(s, site, product, imageMode, lastBytes, lastTime);
    if (lastMissing)
      s.errlog.writeLine("Last radar pic missing not saved: " +
                         (folder / (site + "_" + product + ".png")).string());
  } else if (stopText.empty() && basinErrors.empty()) {
    s.form.Text1.append(" No new radar since " + vb::Format(startLocal, "mm/dd hh:mm") + "\r\n");
  }
  if (!stopText.empty()) report("", stopText);
  if (!basinErrors.empty() && c.Error.empty()) {
    s.run.LastError = basinErrors;
    c.Error = basinErrors;
  }
}

}  // namespace fw

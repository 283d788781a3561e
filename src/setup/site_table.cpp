#include "setup/site_table.h"

#include "platform/db/ado.h"
#include "platform/db/dao.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "store/connection.h"
#include "store/store_engine.h"

namespace fw {

namespace {

// rsite positions the list is made of.
constexpr int kDsid = 1;
constexpr int kDatatypeNumber = 3;
constexpr int kUnit = 5;
constexpr int kParameterCode = 7;
constexpr int kSource = 8;
constexpr int kState = 10;
constexpr int kHourShift = 11;  // present only in tables of more than 12 columns

template <class Recordset>
void fillSiteList(Session& s, Recordset& rs, int16_t count) {
  s.setup.SiteRows.clear();
  s.setup.SiteCount = count;
  if (count == 0) return;  // the list keeps what it held
  s.setup.SiteList.redim(kSiteListColumns, count + 1);
  const bool hasHourShift = rs.FieldCount() > 12;
  for (int i = 1; i <= count; ++i) {
    s.setup.SiteList(1, i) = rs.Fields(kDsid).Value();
    s.setup.SiteList(2, i) = rs.Fields(kDatatypeNumber).Value();
    const vb::Variant& unit = rs.Fields(kUnit).Value();
    s.setup.SiteList(3, i) = unit.isNull() ? unit : vb::Variant(vb::LCase(unit.toString()));
    s.setup.SiteList(4, i) = rs.Fields(kParameterCode).Value();
    s.setup.SiteList(6, i) = vb::Variant(static_cast<int16_t>(0));
    if (hasHourShift && !rs.Fields(kHourShift).IsNull())
      s.setup.SiteList(6, i) = rs.Fields(kHourShift).Value();
    s.setup.SiteList(7, i) = rs.Fields(kSource).Value();
    // The run reads the site's state (Canadian provinces are served by their own retriever).
    if (rs.FieldCount() > kState) s.setup.SiteList(5, i) = rs.Fields(kState).Value();
    rs.MoveNext();
  }
}

// The main connection is closed after every load, also one that failed part-way; the run
// opens it again.
struct CloseOnExit {
  Session& s;
  ~CloseOnExit() {
    try {
      closeStore(s);
    } catch (...) {  // closing never adds a failure of its own to the one being raised
    }
  }
};

}  // namespace

void getrsite(Session& s) {
  openHDB(s);
  // openHDB has told the user why the database cannot be reached; querying it would only add a
  // second, less helpful message.
  if (!storeIsOpen(s)) return;
  CloseOnExit closer{s};

  std::string sql = "select * from rsite order by datatype_site_id;";
  if (s.store.HdbIsExcel) sql = vb::Replace("select * from rsite;", "rsite", "[rsite$]");

  selectShared(s, sql, [&s](auto& rs, int16_t count) { fillSiteList(s, rs, count); });
}

}  // namespace fw

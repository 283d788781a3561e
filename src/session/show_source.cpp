#include "session/show_source.h"

#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "session/forms/image_list.h"
#include "session/session.h"

namespace fw {

void showsource(Session& s, const std::string& label, const std::string& iconKey,
                const std::string& context) {
  if (vb::InStr(context, label) == 0) {
    // The window would show no picture; the caller's own error handling takes the line.
    if (!imageListHolds(iconKey)) throw vb::Error(35601, "Element not found");
    s.display.icon = iconKey;
    s.display.caption = label;
    // The tip is a 64-character field ending in NUL.
    if (s.run.BatchMode && s.setup.TrayState == kTrayShown)
      s.services.tray->modify(tray::trayTip(s.display.caption));
  }
  s.ui.doEvents();
}

namespace tray {

std::string trayTip(const std::string& caption) {
  constexpr std::size_t kTipBytes = 63;  // the tip is a 64-byte field ending in NUL
  if (caption.size() <= kTipBytes) return caption;
  std::size_t n = kTipBytes;
  // Back off over continuation bytes so the cut falls before a character's first byte.
  while (n > 0 && (static_cast<unsigned char>(caption[n]) & 0xC0) == 0x80) --n;
  return caption.substr(0, n);
}

}  // namespace tray

}  // namespace fw

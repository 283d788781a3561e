#pragma once
// The main window's icons, one per data-source key. The window and the tray icon draw the picture
// of the key the run last showed; a key the list does not hold is a fault of the caller.
#include <string_view>

namespace fw {

bool imageListHolds(std::string_view key);

}  // namespace fw

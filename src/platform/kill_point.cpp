/*
 * Holds one hook pointer, null until set, and hands each passed point's name to it.
 */
#include "platform/kill_point.h"

namespace fw {

namespace {

KillPointHook installedHook = nullptr;

}  // namespace

void setKillPointHook(KillPointHook hook) {
  // A later call replaces the earlier hook; passing null leaves no hook.
  installedHook = hook;
}

void killPoint(const std::string& point) {
  if (installedHook != nullptr) installedHook(point);
}

}  // namespace fw

#pragma once
// One key of the setup file: how it is written, read and checked.
#include <functional>
#include <string>

namespace fw {

struct Session;

struct SetupKey {
  std::string written;  // the literal key text the writer puts before the value; empty = never written
  std::string upper;    // the key as the reader compares it: trimmed and upper-cased
  std::function<void(Session&, const std::string& value)> read;  // may raise vb::Error
  std::function<std::string(const Session&)> write;
  // When set, the key is written only while it returns true (keys the setup file gave).
  std::function<bool(const Session&)> given = nullptr;
  // When set: why the value is one the key cannot take (empty when it can), for the reader's
  // report. The value is still handed to read, which keeps the setting as the file format says.
  std::function<std::string(const std::string& value)> complaint = nullptr;
};

}  // namespace fw

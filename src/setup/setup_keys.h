#pragma once
// The settings lines of the setup file, one table for the reader and the writer: the key as the
// writer puts it, how the reader applies a value and how the writer gets it back.
#include <optional>
#include <string>
#include <vector>

#include "setup/setup_key.h"

namespace fw {

struct Session;

inline constexpr const char* kConnectionKey = "DATABASE CONNECTION STRING";
inline constexpr const char* kConnectionKeyWritten = "Database Connection String=";
inline constexpr const char* kNowcastInfoKey = "NOWCAST INFO FOLDER";

// Every settings key except the connection line: the written ones in the order of the file, then
// the keys that are read but never written.
const std::vector<SetupKey>& setupKeys();
// The key whose upper-cased name is given; nullptr for unknown keys and for the connection line.
const SetupKey* findSetupKey(const std::string& upperKey);
// True for every key the reader knows, the connection line included.
bool isKnownSetupKey(const std::string& upperKey);

// The keys of the services the session's registry holds beyond the program's own (a service a
// test adds with one registry line): their servers' "<Service> Server=" keys and their own keys,
// read and written after the program's.
std::vector<SetupKey> addedServiceKeys(const Session& s);
// The key as findSetupKey finds it, else among the session's added services' keys.
std::optional<SetupKey> findSetupKey(const Session& s, const std::string& upperKey);

}  // namespace fw

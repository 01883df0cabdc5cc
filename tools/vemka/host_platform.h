// The few operating-system facts the vemka host needs, kept here so the
// commands themselves use only the C++ library and the SDK's header.
#pragma once

#include <string>

namespace vemka {

// True when standard error goes to a terminal (progress is then drawn in
// place; otherwise it is written as plain lines).
bool StderrIsTerminal();

// An environment variable, empty when unset.
std::string EnvVar(const char* name);

// The user's cache directory for vemka: $XDG_CACHE_HOME/vemka, else
// $HOME/.cache/vemka; empty when neither is set.
std::string UserCacheDir();

// Why a file cannot be read ("No such file or directory"), or empty when it
// can.
std::string ReadProblem(const std::string& path);
// Why a file cannot be created or replaced (its folder missing or not
// writable, or the file itself read-only), or empty when it can. Nothing is
// created.
std::string WriteProblem(const std::string& path);

}  // namespace vemka

// The vemka subcommands that find devices: "scan" and "info".
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace vemka {

// Adds "scan ADDRESS" (a table of the devices of a segment or one address)
// and "info ADDRESS" (every field of one device's record). Each runs from
// main once the command line is parsed, through `action`, which returns the
// exit status (scan: 1 when no device answered).
void AddDiscoveryCommands(CLI::App& app, std::function<int()>& action);

}  // namespace vemka

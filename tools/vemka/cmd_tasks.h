// The task commands (download, upload, delete, exec) and what they share
// with push: the checks made before a scale is contacted and the JSON of a
// task's result.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <string>

#include "host_util.h"

namespace vemka {

struct TaskArgs {
  std::string addr, type, file;
  uint32_t port = 5002, protocol = 0, dataID = 0;
};

void AddTaskCommands(CLI::App& app, std::function<int()>& action);

// Whether the SDK converts text in this code page.
bool KnownCodePage(uint32_t codePage);

// Checks the file argument of a task before any scale is contacted: a file
// to read must be readable, a file to write creatable; code-page warnings
// are shown. Returns 0, or the exit status after the message.
int CheckTaskFile(const std::string& file, int32_t dataType, uint32_t procType);

// Runs a task command with its checks, output and exit status.
int RunTaskCommand(const TaskArgs& a, uint32_t procType);

// One task's result as a JSON object.
std::string TaskJson(const char* command, const std::string& address, int32_t dataType, const std::string& file,
                     uint32_t procType, const TaskResult& r);

}  // namespace vemka

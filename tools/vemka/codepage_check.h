// Warnings about a data file's "?codepage" suffix, from the file's first
// bytes: a suffix that names no code page the SDK knows, and a code page
// that the bytes plainly are not (valid UTF-8 with multibyte characters
// read as 936, or bytes that are not UTF-8 read as 65001).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemka {

// `arg` is the file argument as given (with its suffix), `head` the file's
// first bytes (possibly cut in the middle of a character), `known` tells
// whether the SDK knows a code page number. Each warning is one sentence.
std::vector<std::string> CodePageWarnings(const std::string& arg, const std::string& head,
                                          bool (*known)(uint32_t codePage));

// The first bytes of a file (up to a mebibyte), empty when it cannot be read.
std::string FileHead(const std::string& path);

}  // namespace vemka

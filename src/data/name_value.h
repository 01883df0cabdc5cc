// Name/value files: a parameter block whose settings sit at fixed offsets,
// carried as a two-column text file ("Name\tValue", then one line per
// setting), so a user can set a few settings by name without knowing the
// block's layout. The field table gives each name its place and codec.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data/field_info.h"
#include "runtime/types.h"

namespace vk {

// The header an upload writes (a download also takes "Value\tName").
inline constexpr std::u16string_view kNameValueHeader = u"Name\tValue";

enum class TVKNameValueResult : uint8_t {
  nvOk,
  nvNoHeader,      // the first row is not a Name/Value header (or the file is empty)
  nvCannotEncode,  // a value does not fit its setting's field
};

// Builds a block of BlockLen bytes from a file's rows (header first). Every
// byte starts at zero: settings the file does not name are zero in the
// block. Lines are applied in file order, so a name given twice takes its
// later value; unknown names and lines without exactly one name and one
// value are ignored. Empty cells after the second one (a trailing TAB, or
// the empty cell a last line without line end carries) do not count.
// On nvCannotEncode, FailedLine is the line number of the value (1 = the
// first line after the header) and Block is left empty.
TVKNameValueResult NameValueToBlock(const TVKStringsDynArray& Rows, std::span<const TVKSDKRAMFieldInfo> Fields,
                                    const TVKCodecContext& Ctx, int32_t BlockLen, TVKBytes& Block,
                                    int32_t& FailedLine);

// One "name\tvalue" line per setting ("%Nil%" entries carry none), in table
// order, decoded from the block (a setting past the data gives an empty
// value).
TVKStrings BlockToNameValueLines(const uint8_t* Data, size_t Size, std::span<const TVKSDKRAMFieldInfo> Fields,
                                 const TVKCodecContext& Ctx);

}  // namespace vk

// What travels in an online sell exchange: the scale's request frame, and
// the 231-byte PLU record the PC answers with, built from the host's text.
//
// Request (big-endian): 0 CMD(2) 2 DataLen(2) 4 DeviceType(1) 5 State(1)
// 6 Random(4) 10 MCNO(4) 14 Reserve(2) 16 Data(DataLen) then, only when
// DataLen is not 0, an 8-bit sum of every byte before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "data/field_info.h"
#include "runtime/types.h"

namespace vk::online {

inline constexpr uint16_t kCmdItemRequest = 0xAA01;
inline constexpr uint16_t kCmdDepartmentRequest = 0xAA03;
inline constexpr uint16_t kCmdItemAnswer = 0x984C;
inline constexpr uint16_t kCmdDepartmentAnswer = 0x982E;
inline constexpr uint16_t kCmdAcknowledge = 0x800E;
inline constexpr uint8_t kStateServe = 0;
inline constexpr uint8_t kStateEmptyAnswer = 16;
inline constexpr size_t kRequestHeadSize = 16;
inline constexpr int32_t kSellRecordSize = 231;

struct SellRequest {
  uint16_t Cmd = 0;
  uint8_t DeviceType = 0;
  uint8_t State = 0;
  uint32_t Random = 0;
  TVKBytes Data;
};

// The request in a datagram: at least 16 bytes, exactly 16 without data or
// DataLen + 17 with it, and a matching sum. Nothing otherwise.
std::optional<SellRequest> ParseSellRequest(const uint8_t* bytes, size_t size);

// The UDP port a scale of this DeviceType takes answers on; 0: not served.
uint16_t AnswerPortOf(uint8_t DeviceType);

// A request to serve carries at least the 4 trailing exponent bytes and one
// byte of number.
inline bool HasRequestData(const SellRequest& r) { return r.Data.size() >= 5; }
// The item number: the ASCII decimal digits before the 4 exponent bytes;
// -1 when they are not a decimal integer that fits.
int32_t ItemNumberOf(const SellRequest& r);
// The department number: the first two data bytes, big-endian.
int32_t DepartmentNumberOf(const SellRequest& r);
// Ten to the power of the first exponent byte (capped at 10^9, the largest
// that a 32-bit multiple holds).
int32_t PriceMultipleOf(const SellRequest& r);

// The answer record's field table.
std::span<const TVKSDKRAMFieldInfo> SellRecordFields();

// One 231-byte record per PLU line of the host's text (first line: field
// names, any order and letter case; lines at CR, LF or CR LF; empty lines
// skipped). Empty when no PLU line is there or a line cannot be encoded.
TVKBytesDynArray BuildSellRecords(std::u16string_view Text, int32_t PriceMultiple);

}  // namespace vk::online

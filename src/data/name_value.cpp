/*
 * Converts between a fixed-offset parameter block and name/value text rows, with the field table
 * giving each name its place and codec. NameValueToBlock reads the header to learn which column
 * holds names. It then runs each matched setting's import codec into a zero-filled block of
 * BlockLen bytes, and stops at the first value that cannot be encoded. BlockToNameValueLines walks
 * the table in order and exports each setting whose place lies inside the data.
 */
#include "data/name_value.h"

#include "data/table_ops.h"
#include "data/text_file.h"

namespace vk {

namespace {

// A row's cells without the empty ones after the second.
size_t CellCount(const TVKStrings& Row) {
  // Never trims below two, so "Name\tValue\t" counts as two cells and so does a name with an empty
  // value.
  size_t n = Row.size();
  while (n > 2 && Row[n - 1].empty()) --n;
  return n;
}

// The setting a name stands for, or null ("%Nil%" entries stand for none).
const TVKSDKRAMFieldInfo* FieldOfName(std::span<const TVKSDKRAMFieldInfo> Fields, std::u16string_view Name) {
  // The first match wins; fields without an import codec are skipped, so export-only settings
  // cannot be set by name.
  for (const TVKSDKRAMFieldInfo& f : Fields)
    if (!IsNilField(f) && f.ImportFun && SameFieldName(f.ImportName, Name)) return &f;
  return nullptr;
}

}  // namespace

TVKNameValueResult NameValueToBlock(const TVKStringsDynArray& Rows, std::span<const TVKSDKRAMFieldInfo> Fields,
                                    const TVKCodecContext& Ctx, int32_t BlockLen, TVKBytes& Block,
                                    int32_t& FailedLine) {
  Block.clear();
  FailedLine = 0;
  if (Rows.empty() || CellCount(Rows[0]) != 2) return TVKNameValueResult::nvNoHeader;
  size_t nameAt;
  if (SameFieldName(Rows[0][0], u"Name") && SameFieldName(Rows[0][1], u"Value"))
    nameAt = 0;
  else if (SameFieldName(Rows[0][0], u"Value") && SameFieldName(Rows[0][1], u"Name"))
    nameAt = 1;
  else
    return TVKNameValueResult::nvNoHeader;

  // Built in a local vector so that Block stays empty on failure. A BlockLen of zero or less gives
  // an empty block, and every field then fails the bound check below.
  TVKBytes block(static_cast<size_t>(BlockLen > 0 ? BlockLen : 0), 0);
  for (size_t line = 1; line < Rows.size(); ++line) {
    const TVKStrings& row = Rows[line];
    if (CellCount(row) != 2) continue;
    const TVKSDKRAMFieldInfo* f = FieldOfName(Fields, row[nameAt]);
    // A setting whose place falls outside the block is silently ignored rather than refused.
    if (!f || f->Offset < 0 || f->Size <= 0 || f->Offset + f->Size > BlockLen) continue;
    // With a "Value\tName" header nameAt is 1, so row[1 - nameAt] is cell 0.
    if (!f->ImportFun(Ctx, row[1 - nameAt], block.data() + f->Offset, f->Size)) {
      FailedLine = static_cast<int32_t>(line);
      return TVKNameValueResult::nvCannotEncode;
    }
  }
  Block = std::move(block);
  return TVKNameValueResult::nvOk;
}

TVKStrings BlockToNameValueLines(const uint8_t* Data, size_t Size, std::span<const TVKSDKRAMFieldInfo> Fields,
                                 const TVKCodecContext& Ctx) {
  TVKStrings lines;
  for (const TVKSDKRAMFieldInfo& f : Fields) {
    if (IsNilField(f)) continue;
    std::u16string line(f.ImportName);
    line.push_back(u'\t');
    // Sums are taken in size_t so that Offset + Size cannot overflow int32_t. A setting that is
    // absent still gets its "name\t" line, with an empty value.
    const bool present = f.ExportFun && f.Offset >= 0 && f.Size >= 0 &&
                         static_cast<size_t>(f.Offset) + static_cast<size_t>(f.Size) <= Size;
    if (present) AppendCell(line, f.ExportFun(Ctx, Data + f.Offset, f.Size));
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace vk

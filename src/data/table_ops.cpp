#include "data/table_ops.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "data/numbers.h"
#include "data/sysdata.h"
#include "data/text_file.h"

namespace vk::TVKSDKUtils {

namespace {

bool PlaceFits(int32_t off, int32_t size, int32_t len) {
  return off >= 0 && size >= 0 && static_cast<int64_t>(off) + size <= len;
}

// Calls the field's import for one cell, only when its places lie inside the
// record.
bool ImportField(const TVKSDKRAMFieldInfo& f, std::u16string_view cell, const TVKCodecContext& ctx, uint8_t* rec,
                 int32_t len) {
  if (f.ImportFun1) {
    if (!PlaceFits(f.Offset, f.Size, len) || !PlaceFits(f.Offset1, f.Size1, len)) return true;
    return f.ImportFun1(ctx, cell, rec + f.Offset, f.Size, rec + f.Offset1, f.Size1);
  }
  if (f.ImportFun) {
    if (!PlaceFits(f.Offset, f.Size, len)) return true;
    return f.ImportFun(ctx, cell, rec + f.Offset, f.Size);
  }
  return true;
}

// A record's text is written through a pointer into room made ahead, and
// copied out once at the end: no check or call per character. The room is
// the thread's own and kept from record to record.
class TLineWriter {
 public:
  explicit TLineWriter(size_t Guess) : FLine(Scratch()) {
    if (FLine.size() < Guess) FLine.resize(Guess);
  }
  // Room for n more characters.
  char16_t* Room(size_t n) {
    if (FLine.size() - FUsed < n) FLine.resize(std::max(FLine.size() * 2, FUsed + n));
    return FLine.data() + FUsed;
  }
  void Advance(size_t n) { FUsed += n; }
  void Put(char16_t c) { *Room(1) = c, ++FUsed; }
  std::u16string_view Text() const { return {FLine.data(), FUsed}; }

 private:
  static std::u16string& Scratch() {
    thread_local std::u16string scratch;
    return scratch;
  }
  std::u16string& FLine;
  size_t FUsed = 0;
};

// A cell as AppendCell writes it: CR and LF as the cell escapes, TAB left out.
void PutCell(TLineWriter& Line, std::u16string_view Cell) {
  // Almost every cell has no character up to CR: it is copied as it is
  // checked, and only a cell that has one is written again with escapes.
  char16_t* w = Line.Room(Cell.size() * 5);
  bool control = false;
  for (size_t i = 0; i < Cell.size(); ++i) {
    w[i] = Cell[i];
    control |= Cell[i] <= u'\r';
  }
  if (!control) {
    Line.Advance(Cell.size());
    return;
  }
  const char16_t* const start = w;
  for (char16_t c : Cell) {
    if (c > u'\r' || (c != u'\t' && c != u'\r' && c != u'\n')) {
      *w++ = c;
    } else if (c != u'\t') {
      const char16_t* esc = c == u'\r' ? u"{$0D}" : u"{$0A}";
      for (int k = 0; k < 5; ++k) *w++ = esc[k];
    }
  }
  Line.Advance(static_cast<size_t>(w - start));
}

// The plain number codecs serve most fields of a record: their digits go
// straight into the line, the same text the codec would give, without a
// string made for each value. False for any other codec.
bool PutNumberCell(TLineWriter& Line, TVKSDKExportFun Fun, const uint8_t* p, int32_t n) {
  int64_t v = 0;
  bool known;
  if (Fun == &TVKSysData::GetBIN) {
    known = n == 1 ? (v = p[0], true) : TVKSysData::ReadBINValue(p, n, v, false, false);
  } else if (Fun == &TVKSysData::GetUBIN) {
    known = TVKSysData::ReadBINValue(p, n, v, false, true);
  } else if (Fun == &TVKSysData::GetBINLE) {
    known = TVKSysData::ReadBINValue(p, n, v, true, false);
  } else if (Fun == &TVKSysData::GetBCD) {
    if (!TVKSysData::ReadBCDValue(p, n, v)) v = 0;
    known = true;
  } else {
    return false;
  }
  // A size the codec cannot read gives an empty cell.
  if (known) Line.Advance(WriteIntText(v, Line.Room(kMaxIntText)));
  return true;
}

}  // namespace

TVKStringsDynArray FullStringDataItems(const TVKStringsDynArray& StringDataItems, std::u16string_view OrderField,
                                       int32_t Start, int32_t Count) {
  TVKStringsDynArray out;
  if (StringDataItems.empty()) return out;
  if (Count < 0) Count = 0;
  const TVKStrings& header = StringDataItems[0];
  out.reserve(static_cast<size_t>(Count) + 1);
  out.push_back(header);
  out.resize(static_cast<size_t>(Count) + 1, TVKStrings(header.size()));
  int32_t col = OrderField.empty() ? -1 : GetFieldIndex(header, OrderField);
  if (col >= 0) {
    // Backwards, so the first of duplicated IDs is placed last and wins.
    for (size_t r = StringDataItems.size(); r-- > 1;) {
      const TVKStrings& row = StringDataItems[r];
      int64_t id = static_cast<size_t>(col) < row.size() ? StrToInt64Def(row[col], -1) : -1;
      int64_t p = id - Start + 1;
      if (p >= 1 && p <= Count) out[static_cast<size_t>(p)] = row;
    }
  } else {
    size_t n = std::min(static_cast<size_t>(Count), StringDataItems.size() - 1);
    for (size_t r = 1; r <= n; ++r) out[r] = StringDataItems[r];
  }
  return out;
}

bool EncodeNilFields(const TVKSDKRAMFieldInfo* FieldDefine, int32_t FieldCount, const TVKCodecContext& Ctx,
                     uint8_t* Record, int32_t RecordLen) {
  for (int32_t f = 0; f < FieldCount; ++f) {
    const auto& fd = FieldDefine[f];
    if (IsNilField(fd) && fd.ImportFun && PlaceFits(fd.Offset, fd.Size, RecordLen))
      if (!fd.ImportFun(Ctx, std::u16string_view(), Record + fd.Offset, fd.Size)) return false;
  }
  return true;
}

bool EncodeRow(const TVKStrings& Row, const TVKIntegers& FieldIndexs, const TVKSDKRAMFieldInfo* FieldDefine,
               int32_t FieldCount, const TVKCodecContext& Ctx, uint8_t* Record, int32_t RecordLen) {
  if (RecordLen <= 0) RecordLen = RecordLength(FieldDefine, FieldCount);
  for (size_t j = 0; j < FieldIndexs.size(); ++j) {
    int32_t f = FieldIndexs[j];
    if (f < 0 || f >= FieldCount) continue;
    std::u16string_view cell = j < Row.size() ? std::u16string_view(Row[j]) : std::u16string_view();
    if (!ImportField(FieldDefine[f], cell, Ctx, Record, RecordLen)) return false;
  }
  return true;
}

TVKBytesDynArray GenerateDataDynArray(const TVKStringsDynArray& StringDataItems,
                                      const TVKSDKRAMFieldInfo* FieldDefine, int32_t FieldCount,
                                      const TVKCodecContext& Ctx, int32_t& FailedRow) {
  FailedRow = 0;
  TVKBytesDynArray out;
  if (StringDataItems.size() < 2) return out;
  const int32_t len = RecordLength(FieldDefine, FieldCount);
  const TVKIntegers map = GetFieldLineIndexs(StringDataItems[0], FieldDefine, FieldCount);
  out.reserve(StringDataItems.size() - 1);
  for (size_t i = 1; i < StringDataItems.size(); ++i) {
    TVKBytes rec(static_cast<size_t>(len), 0);
    if (!EncodeNilFields(FieldDefine, FieldCount, Ctx, rec.data(), len) ||
        !EncodeRow(StringDataItems[i], map, FieldDefine, FieldCount, Ctx, rec.data(), len)) {
      FailedRow = static_cast<int32_t>(i);
      return {};
    }
    out.push_back(std::move(rec));
  }
  return out;
}

TVKBytesDynArray TrimPackage(const TVKBytesDynArray& ImportDatas, int32_t PackageLen, int32_t SingleDataLen,
                             int32_t MaxCount, bool ClearTail) {
  if (SingleDataLen <= 0 || PackageLen < SingleDataLen)
    throw std::invalid_argument("record length does not fit the package length");
  size_t n = ImportDatas.size();
  if (MaxCount > 0 && n > static_cast<size_t>(MaxCount)) n = static_cast<size_t>(MaxCount);
  const size_t per = static_cast<size_t>(PackageLen / SingleDataLen);
  const size_t single = static_cast<size_t>(SingleDataLen);
  TVKBytesDynArray out;
  out.reserve((n + per - 1) / per);
  for (size_t first = 0; first < n; first += per) {
    size_t count = std::min(per, n - first);
    size_t bytes = (ClearTail || count == per) ? static_cast<size_t>(PackageLen) : single * count;
    TVKBytes pkg(bytes, 0);
    for (size_t k = 0; k < count; ++k) {
      const TVKBytes& rec = ImportDatas[first + k];
      std::memcpy(pkg.data() + k * single, rec.data(), std::min(rec.size(), single));
    }
    out.push_back(std::move(pkg));
  }
  return out;
}

int32_t CalcPackageCount(int32_t Count, int32_t Interval) {
  if (Count <= 0 || Interval <= 0) return 0;
  return Count / Interval + (Count % Interval ? 1 : 0);
}

std::u16string RecordToText(const uint8_t* Data, size_t DataSize, const TVKSDKRAMFieldInfo* FieldDefine,
                            int32_t FieldCount, const TVKCodecContext& Ctx, int32_t BaseOffset) {
  return std::u16string(RecordToTextView(Data, DataSize, FieldDefine, FieldCount, Ctx, BaseOffset));
}

std::u16string_view RecordToTextView(const uint8_t* Data, size_t DataSize, const TVKSDKRAMFieldInfo* FieldDefine,
                                     int32_t FieldCount, const TVKCodecContext& Ctx, int32_t BaseOffset) {
  // Bytes of a place that are present in the data; -1 when the place starts
  // beyond the end (or lies before the data).
  auto present = [&](int32_t off, int32_t size) -> int64_t {
    int64_t start = static_cast<int64_t>(BaseOffset) + off;
    if (start < 0 || size < 0 || start > static_cast<int64_t>(DataSize)) return -1;
    int64_t avail = static_cast<int64_t>(DataSize) - start;
    if (avail == 0 && size > 0) return -1;
    return std::min<int64_t>(size, avail);
  };
  TLineWriter line(DataSize * 2 + static_cast<size_t>(std::max(FieldCount, 0)) * 2);
  bool first = true;
  for (int32_t i = 0; i < FieldCount; ++i) {
    const auto& f = FieldDefine[i];
    if (IsNilField(f)) continue;
    if (!first) line.Put(u'\t');
    first = false;
    // Each value goes straight from its codec into the line.
    int64_t s = present(f.Offset, f.Size);
    if (f.ExportFun1) {
      int64_t s1 = present(f.Offset1, f.Size1);
      if (s >= 0) {
        const uint8_t* p1 = s1 >= 0 ? Data + BaseOffset + f.Offset1 : Data;
        PutCell(line, f.ExportFun1(Ctx, Data + BaseOffset + f.Offset, static_cast<int32_t>(s), p1,
                                   static_cast<int32_t>(std::max<int64_t>(s1, 0))));
      }
    } else if (f.ExportFun) {
      if (s >= 0) {
        const uint8_t* p = Data + BaseOffset + f.Offset;
        if (!PutNumberCell(line, f.ExportFun, p, static_cast<int32_t>(s)))
          PutCell(line, f.ExportFun(Ctx, p, static_cast<int32_t>(s)));
      }
    }
  }
  return line.Text();
}

void AppendCell(std::u16string& Line, std::u16string_view Cell) {
  // CR and LF (say, in a name read from a scale) are written as the cell
  // escapes the readers undo; TAB is left out.
  // Most characters are above CR: one compare each tells them apart.
  const auto special = [](char16_t c) { return c <= u'\r' && (c == u'\t' || c == u'\r' || c == u'\n'); };
  if (std::none_of(Cell.begin(), Cell.end(), special)) {
    Line.append(Cell);
    return;
  }
  for (char16_t c : Cell) {
    if (c == u'\t') continue;
    if (c == u'\r')
      Line += u"{$0D}";
    else if (c == u'\n')
      Line += u"{$0A}";
    else
      Line.push_back(c);
  }
}

}  // namespace vk::TVKSDKUtils

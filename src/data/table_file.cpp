#include "data/table_file.h"

#include <algorithm>
#include <cstring>

#include "runtime/codepage.h"

namespace vk {

namespace {

// A hint that the cache line holding Address is wanted soon; it neither
// faults nor changes anything the program sees.
inline void Prefetch(const void* Address) {
#if defined(__GNUC__)
  __builtin_prefetch(Address, 0, 3);
#else
  (void)Address;
#endif
}

}  // namespace

void TVKTableFileReader::Open(TVKFileStream* Stream, uint32_t CodePage, std::span<const TVKSDKRAMFieldInfo> Fields) {
  FStream = Stream;
  FCodePage = CodePage;
  FFields = Fields;
  FLines.clear();
  FWindow.clear();
  FWindowStart = 0;
  FViews.clear();
  FViewBytes = FViewLimits.ViewBytes;
  FUseClock = 0;
  FMapFailed = false;
  FOrderRowAt = nullptr;
  FOrderCount = 0;
  FOrderNext = 0;
  FHeaderCells = 0;
  FColumnFields.clear();
  switch (ResolveCodePage(CodePage)) {
    case 65001: FRawScan = RawScan::Utf8; break;
    case 936: case 949: case 950: FRawScan = RawScan::DoubleByte; break;
    case 932: FRawScan = RawScan::ShiftJis; break;
    default: FRawScan = RawScan::None; break;
  }
  if (!FStream) return;
  FLines = GetFileLinesInfo(*FStream, CodePage);
  if (FLines.empty()) return;
  const TVKSDKLineInfo& last = FLines.back();
  const size_t extent = static_cast<size_t>(std::max<int64_t>(0, int64_t{last.Offset} + last.Count));
  if (extent <= FViewLimits.WholeFileBytes) FViewBytes = std::max(FViewBytes, extent);
  ReadLine(0);
  TVKStrings header = SplitString(FLine, u'\t');
  FHeaderCells = header.size();
  FColumnFields = GetFieldLineIndexs(header, FFields.data(), static_cast<int32_t>(FFields.size()));
}

int32_t TVKTableFileReader::ColumnOf(int32_t Field, bool First) const {
  if (First) {
    for (size_t c = 0; c < FColumnFields.size(); ++c)
      if (FColumnFields[c] == Field) return static_cast<int32_t>(c);
    return -1;
  }
  for (size_t c = FColumnFields.size(); c-- > 0;)
    if (FColumnFields[c] == Field) return static_cast<int32_t>(c);
  return -1;
}

bool TVKTableFileReader::ReadRow(int32_t Row) {
  FollowReadOrder(Row);
  ReadLine(static_cast<size_t>(Row) + 1);
  SplitLine();
  return FCells.size() == FHeaderCells;
}

void TVKTableFileReader::SetReadOrder(size_t Count, std::function<int32_t(size_t)> RowAt) {
  FOrderRowAt = std::move(RowAt);
  FOrderCount = FOrderRowAt ? Count : 0;
  FOrderNext = 0;
}

// Rows read out of file order land on lines far apart in the file and in
// the line index, each a cache miss and, in the file's views, a miss of the
// page's address translation, which a prefetch hint does not wait for (it
// is dropped). So the reader works a batch ahead along the read order: each
// kAhead rows it asks for the index entries of the rows two batches on, and
// loads the first byte of each row one batch on (their entries are at hand
// by then) together, so that the processor looks their pages up side by
// side instead of one at a time when each row is read, and asks for the
// rest of their bytes.
void TVKTableFileReader::FollowReadOrder(int32_t Row) {
  constexpr size_t kAhead = 16;
  if (FOrderNext >= FOrderCount || FOrderRowAt(FOrderNext) != Row) return;
  if (++FOrderNext % kAhead != 0) return;
  auto lineAt = [&](size_t k) { return static_cast<size_t>(FOrderRowAt(k)) + 1; };
  for (size_t k = FOrderNext + 2 * kAhead; k < FOrderNext + 3 * kAhead && k < FOrderCount; ++k)
    if (const size_t n = lineAt(k); n < FLines.size()) Prefetch(&FLines[n]);
  const uint8_t* text[kAhead];
  size_t count = 0;
  for (size_t k = FOrderNext + kAhead; k < FOrderNext + 2 * kAhead && k < FOrderCount; ++k)
    if (const uint8_t* p = MappedText(lineAt(k))) text[count++] = p;
  uint8_t seen = 0;
  for (size_t i = 0; i < count; ++i) seen ^= *text[i];
  volatile uint8_t sink = seen;
  (void)sink;
}

// The first byte of line n in a mapped view that holds it whole, its cache
// lines asked for; null when no view holds it (mapping or reading it ahead
// would cost more than the miss saved).
const uint8_t* TVKTableFileReader::MappedText(size_t n) const {
  if (n >= FLines.size()) return nullptr;
  const TVKSDKLineInfo& li = FLines[n];
  if (li.Count <= 0 || li.Offset < 0) return nullptr;
  const int64_t begin = li.Offset, end = begin + li.Count;
  for (const MappedView& m : FViews) {
    const TVKFileView& v = m.View;
    if (begin < v.Offset() || end > v.Offset() + static_cast<int64_t>(v.Size())) continue;
    const uint8_t* p = v.Data() + (begin - v.Offset());
    for (int64_t at = 64; at < li.Count; at += 64) Prefetch(p + at);
    return p;
  }
  return nullptr;
}

void TVKTableFileReader::ReadLine(size_t n) {
  FLine.clear();
  MappedView* view = nullptr;
  const std::span<const uint8_t> text = LineBytes(n, view);
  // A file shorter than its index (changed since) gives an empty line.
  if (text.empty()) return;
  AppendCodePageString(text.data(), text.size(), FCodePage, FLine);
  if (DropIfDamaged(view)) {
    FLine.clear();
    return;
  }
  if (std::any_of(FLine.begin(), FLine.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }))
    FLine.erase(std::remove_if(FLine.begin(), FLine.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }),
                FLine.end());
}

std::span<const uint8_t> TVKTableFileReader::LineBytes(size_t n, MappedView*& View) {
  View = nullptr;
  if (n >= FLines.size() || !FStream) return {};
  const TVKSDKLineInfo& li = FLines[n];
  if (li.Count <= 0 || li.Offset < 0) return {};
  const int64_t begin = li.Offset, end = begin + li.Count;
  const uint8_t* text = nullptr;
  if (begin >= FWindowStart && end <= FWindowStart + static_cast<int64_t>(FWindow.size()))
    text = FWindow.data() + (begin - FWindowStart);
  if (!text) text = MappedLine(begin, end, View);
  if (!text) text = WindowLine(begin, end);
  if (!text) return {};
  return {text, static_cast<size_t>(li.Count)};
}

// A file cut short under its view reads as zeros past its new end: what was
// read from that view is unreadable, as a short read makes it, and the view
// is dropped (the next line there maps what is left of the file, or is
// read). True when View was so damaged.
bool TVKTableFileReader::DropIfDamaged(MappedView* View) {
  if (!View || !View->View.Damaged()) return false;
  FViews.erase(FViews.begin() + (View - FViews.data()));
  return true;
}

// UTF-8 never uses a byte below 0x80 inside a multi-byte character, so TABs
// and ASCII cells can be read straight from the bytes. In the double-byte
// code pages a byte below 0x40 can only be taken as a trail byte after a
// lead byte, so a line where every lead byte is followed by a byte from 0x40
// up has the same TABs and ASCII cells as its decoded text; any other byte
// from 0x80 up (a lone lead, a byte that is no lead) leaves it to decoding.
bool TVKTableFileReader::PeekAsciiCell(int32_t Row, size_t Column, char16_t* Cell, size_t Max, size_t& Len) {
  if (FRawScan == RawScan::None || Row < 0) return false;
  MappedView* view = nullptr;
  const std::span<const uint8_t> line = LineBytes(static_cast<size_t>(Row) + 1, view);
  if (line.empty()) return false;
  const uint8_t* p = line.data();
  const size_t n = line.size();
  size_t tabs = 0, cellBegin = 0, cellEnd = n;
  auto tab = [&](size_t i) {
    if (tabs == Column) cellEnd = i;
    ++tabs;
    if (tabs == Column) cellBegin = i + 1;
  };
  if (FRawScan == RawScan::Utf8) {
    // The TABs are counted in one pass; only those before the cell are sought.
    tabs = static_cast<size_t>(std::count(p, p + n, uint8_t{'\t'}));
    if (tabs >= Column) {
      const uint8_t* b = p;
      for (size_t k = 0; k < Column; ++k) b = static_cast<const uint8_t*>(std::memchr(b, '\t', n - (b - p))) + 1;
      const void* e = std::memchr(b, '\t', n - (b - p));
      cellBegin = static_cast<size_t>(b - p);
      cellEnd = e ? static_cast<size_t>(static_cast<const uint8_t*>(e) - p) : n;
    }
  } else {
    const bool sjis = FRawScan == RawScan::ShiftJis;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = p[i];
      if (b < 0x80) {
        if (b == '\t') tab(i);
        continue;
      }
      if (sjis && b >= 0xA1 && b <= 0xDF) continue;  // one-byte katakana
      const bool lead = sjis ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) : b >= 0x81 && b <= 0xFE;
      if (!lead || i + 1 >= n || p[i + 1] < 0x40) return false;
      ++i;
    }
  }
  if (tabs + 1 != FHeaderCells || Column >= FHeaderCells) return false;
  Len = cellEnd - cellBegin;
  if (Len > Max) return false;
  for (size_t i = 0; i < Len; ++i) {
    if (p[cellBegin + i] >= 0x80) return false;
    Cell[i] = p[cellBegin + i];
  }
  return !DropIfDamaged(view);
}

// The line from the view of the file it starts in, mapping that view when
// none holds it: rows cost no read each, whatever their order. Null when
// the line reaches past its view's overlap or the file cannot be mapped;
// View is the view the line is in.
const uint8_t* TVKTableFileReader::MappedLine(int64_t Begin, int64_t End, MappedView*& View) {
  const ViewLimits& lim = FViewLimits;
  if (FMapFailed || lim.MaxViews == 0 || FViewBytes == 0) return nullptr;
  const int64_t start = Begin - Begin % static_cast<int64_t>(FViewBytes);
  auto fits = [&](const TVKFileView& v) { return End <= v.Offset() + static_cast<int64_t>(v.Size()); };
  for (MappedView& m : FViews) {
    if (m.View.Offset() != start) continue;
    if (!fits(m.View)) return nullptr;
    m.LastUse = ++FUseClock;
    View = &m;
    return m.View.Data() + (Begin - start);
  }
  if (End > start + static_cast<int64_t>(FViewBytes + lim.Overlap)) return nullptr;
  if (FViews.size() >= lim.MaxViews)
    FViews.erase(std::min_element(FViews.begin(), FViews.end(),
                                  [](const MappedView& a, const MappedView& b) { return a.LastUse < b.LastUse; }));
  TVKFileView view = FStream->MapView(start, FViewBytes + lim.Overlap);
  // A file that cannot be mapped once (not a disk file, no address space
  // left) is read through the window from then on.
  if (view.Empty()) {
    FMapFailed = true;
    return nullptr;
  }
  FViews.push_back({std::move(view), ++FUseClock});
  const TVKFileView& v = FViews.back().View;
  if (!fits(v)) return nullptr;
  View = &FViews.back();
  return v.Data() + (Begin - start);
}

// The line from a read window of at least 64 KiB starting at it: rows read
// in file order cost one read per window.
const uint8_t* TVKTableFileReader::WindowLine(int64_t Begin, int64_t End) {
  constexpr size_t kWindow = 64 * 1024;
  FWindow.resize(std::max<size_t>(kWindow, static_cast<size_t>(End - Begin)));
  FWindowStart = Begin;
  size_t got = FStream->Seek(Begin) ? FStream->Read(FWindow.data(), FWindow.size()) : 0;
  FWindow.resize(got);
  if (End > FWindowStart + static_cast<int64_t>(got)) return nullptr;
  return FWindow.data();
}

void TVKTableFileReader::SplitLine() {
  FCells.clear();
  std::u16string_view s(FLine);
  if (s.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t tab = s.find(u'\t', start);
    if (tab == std::u16string_view::npos) {
      FCells.push_back(s.substr(start));
      return;
    }
    FCells.push_back(s.substr(start, tab - start));
    start = tab + 1;
  }
}

bool TVKTableFileReader::ImportCells(uint8_t* Record, const TVKCodecContext& Ctx, size_t& FailedColumn) const {
  for (size_t c = 0; c < FCells.size() && c < FColumnFields.size(); ++c) {
    const int32_t fi = FColumnFields[c];
    if (fi < 0) continue;
    const TVKSDKRAMFieldInfo& f = FFields[static_cast<size_t>(fi)];
    bool ok = true;
    if (f.ImportFun1)
      ok = f.ImportFun1(Ctx, FCells[c], Record + f.Offset, f.Size, Record + f.Offset1, f.Size1);
    else if (f.ImportFun)
      ok = f.ImportFun(Ctx, FCells[c], Record + f.Offset, f.Size);
    if (!ok) {
      FailedColumn = c;
      return false;
    }
  }
  return true;
}

}  // namespace vk

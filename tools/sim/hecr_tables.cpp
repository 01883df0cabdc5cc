/*
 * Simulates the table side of a scale. One handler registered with the device parses each frame
 * and picks the row of kHecrTables that the command addresses under the current button layout. It
 * then stores or serves keyed records, paged areas, event lists or labels from that row's store.
 * All mutable state sits in a shared State guarded by one mutex, which the handler and the
 * test-facing accessors both take. The information block is reread on each request, so changes to
 * the code length, HotKeyCount and layout take effect at once. Per-command faults can drop, alter
 * or delay answers, and CancelLateAnswers releases delayed ones.
 */
#include "sim/hecr_tables.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace vemkasim {

// Packed BCD, two digits per byte, high nibble first: {0x12, 0x34} gives 1234.
uint64_t BcdValue(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 100 + (p[i] >> 4) * 10 + (p[i] & 0x0F);
  return v;
}

// The key's offset and length come from the row's 8-digit variant when the code length is 8; a
// record too short to hold the key gets key 0.
uint32_t HecrRecordKey(const HecrTableRow& table, const Bytes& record, uint8_t lfCodeLen) {
  const bool eight = lfCodeLen == 8;
  const size_t at = eight ? table.key.at8 : table.key.at, len = eight ? table.key.len8 : table.key.len;
  return record.size() >= at + len ? static_cast<uint32_t>(BcdValue(&record[at], len)) : 0;
}

static_assert(kHecrTables[0].dataType == 0 && kHecrTables[0].kind == HecrTableKind::Keyed,
              "the PLU table is the first row");

uint32_t HecrPluRecordId(const Bytes& record, uint8_t lfCodeLen) {
  return HecrRecordKey(kHecrTables[0], record, lfCodeLen);
}

namespace {

constexpr size_t kTableCount = std::size(kHecrTables);

// What a command does to its row.
enum class Role { Download, Upload, Erase, ByKey };

// Command 0 matches nothing, so rows that leave a command field at 0 never claim it.
bool Uses(const HecrTableRow& t, uint16_t cmd) {
  return cmd != 0 && (cmd == t.download || cmd == t.upload || cmd == t.erase || cmd == t.byKey);
}

bool IsTableCommand(uint16_t cmd) {
  if (cmd == kHecrSetClock || cmd == kHecrTableCounts) return true;
  for (const auto& t : kHecrTables)
    if (Uses(t, cmd)) return true;
  return false;
}

// True when a row the command addresses depends on the scale's hotkey
// information (its layout or its HotKeyCount).
bool NeedsHotKeyInfo(uint16_t cmd) {
  for (const auto& t : kHecrTables)
    if (Uses(t, cmd) && (t.layout != HecrLayout::Any || t.capacity == kHecrHotKeyCount)) return true;
  return false;
}

// True when request number n of a command falls into a knob's stretch.
bool Hits(int knob, int after, int n) { return knob != 0 && n > after && (knob < 0 || n <= after + knob); }

}  // namespace

struct SimHecrTables::State {
  struct Command {
    HecrCommandFaults faults;
    int seen = 0;
  };
  // One store per row; a row uses the part its kind needs.
  struct Table {
    // Keyed: key -> record (empty when data is not kept). Hashed: a long
    // download stores a record per request, and a tree walk per record
    // would make the simulated scale the slow side.
    std::unordered_map<uint32_t, Bytes> records;
    // Mutable so const readers can rebuild it lazily under mu.
    mutable std::vector<uint32_t> order;  // keys ascending, rebuilt after changes
    mutable bool orderValid = true;
    // When false, records are stored empty: their keys and counts remain, their bytes do not.
    bool keep = true;
    // Paged: the area; events: the list.
    Bytes bytes;
    // Labels: by label number.
    std::map<uint8_t, Bytes> labels;
    // Counts every download package or stored record, replacements included.
    uint64_t received = 0;
  };

  mutable std::mutex mu;
  // Late answers wait on this with mu released.
  std::condition_variable lateCv;
  uint64_t lateGeneration = 0;  // bumped to release waiting late answers

  // From the scale's information block, refreshed with every request.
  uint8_t lfCodeLen = 0;
  uint16_t hotKeyCount = 0;
  uint8_t touchFlag = 0;

  std::array<Table, kTableCount> tables{};
  // Upload command -> the turn among the rows that share it.
  std::map<uint16_t, size_t> turns;
  Bytes clock;
  int clockCount = 0;
  // Eight 16-bit counters answered by the table-count command; counterSet marks those pinned by
  // SetCounter so they are not recomputed.
  std::array<uint16_t, 8> counters{};
  std::array<bool, 8> counterSet{};
  std::map<uint16_t, Command> commands;

  // Everything below is called with mu held.
  bool Active(const HecrTableRow& t) const {
    if (t.layout == HecrLayout::Any) return true;
    // For layout-specific rows, touchFlag 2 activates the Touch rows and any other value activates
    // the rest.
    return (touchFlag == 2) == (t.layout == HecrLayout::Touch);
  }
  size_t Capacity(const HecrTableRow& t) const {
    // A HotKeyCount of 40 with 16-byte records gives 640 bytes; with capacityInPackages the count
    // is in packages instead.
    const size_t n = t.capacity == kHecrHotKeyCount ? hotKeyCount : t.capacity;
    return n * (t.capacityInPackages ? t.packageSize : t.recordSize);
  }
  // A paged row's area, sized to its capacity (which may follow HotKeyCount).
  Bytes& Area(size_t row) {
    Bytes& b = tables[row].bytes;
    const size_t cap = Capacity(kHecrTables[row]);
    // Resized on each access because HotKeyCount can change between requests; growing pads with
    // zeros, shrinking cuts the end.
    if (b.size() != cap) b.resize(cap, 0);
    return b;
  }
  // The first active row of a data type and kind, or kTableCount.
  size_t RowOf(uint8_t dataType, std::initializer_list<HecrTableKind> kinds) const {
    // Inactive rows are skipped, so the row found can change with the layout.
    for (size_t i = 0; i < kTableCount; ++i) {
      const auto& t = kHecrTables[i];
      if (t.dataType != dataType || !Active(t)) continue;
      for (auto k : kinds)
        if (t.kind == k) return i;
    }
    return kTableCount;
  }
  // The active rows whose upload command is cmd, in table order.
  std::vector<size_t> UploadRows(uint16_t cmd) const {
    std::vector<size_t> rows;
    for (size_t i = 0; i < kTableCount; ++i)
      if (kHecrTables[i].upload == cmd && Active(kHecrTables[i])) rows.push_back(i);
    return rows;
  }
  // The row and role a command addresses now, or nullopt when no active
  // row answers it.
  std::optional<std::pair<size_t, Role>> Resolve(uint16_t cmd) const {
    for (size_t i = 0; i < kTableCount; ++i) {
      const auto& t = kHecrTables[i];
      if (!Active(t)) continue;
      // Download, erase and by-key commands go to the first active row that has them, before
      // uploads are considered.
      if (cmd == t.download) return std::pair{i, Role::Download};
      if (cmd == t.erase) return std::pair{i, Role::Erase};
      if (cmd == t.byKey) return std::pair{i, Role::ByKey};
    }
    // Rows that share an upload command take turns; the common case of a
    // single row needs no list.
    const auto it = turns.find(cmd);
    if (it == turns.end()) {
      for (size_t i = 0; i < kTableCount; ++i)
        if (kHecrTables[i].upload == cmd && Active(kHecrTables[i])) return std::pair{i, Role::Upload};
      return std::nullopt;
    }
    const auto rows = UploadRows(cmd);
    if (rows.empty()) return std::nullopt;
    // The modulo keeps a stored turn in range when fewer rows are active than when it was set.
    return std::pair{rows[it->second % rows.size()], Role::Upload};
  }

  bool Fits(const HecrTableRow& t, size_t size) const {
    // An otherRecordSize of 0 means only recordSize fits.
    return size == t.recordSize || (t.otherRecordSize != 0 && size == t.otherRecordSize);
  }
  void Store(size_t row, Bytes record) {
    Table& tab = tables[row];
    const uint32_t key = HecrRecordKey(kHecrTables[row], record, lfCodeLen);
    // The key is taken before the bytes are dropped.
    if (!tab.keep) record = Bytes();
    auto [it, inserted] = tab.records.insert_or_assign(key, std::move(record));
    // Replacing an existing key leaves the key set, and so the order, unchanged.
    if (inserted) tab.orderValid = false;
    ++tab.received;
  }
  const std::vector<uint32_t>& Order(size_t row) const {
    const Table& tab = tables[row];
    // Sorting gives uploads a stable ascending order by index.
    if (!tab.orderValid) {
      tab.order.clear();
      tab.order.reserve(tab.records.size());
      for (const auto& [key, rec] : tab.records) tab.order.push_back(key);
      std::sort(tab.order.begin(), tab.order.end());
      tab.orderValid = true;
    }
    return tab.order;
  }
  void Clear(size_t row) {
    Table& tab = tables[row];
    tab.records.clear();
    tab.order.clear();
    tab.orderValid = true;
    tab.labels.clear();
    // A paged row restarts as a zeroed area of its capacity; other kinds restart empty.
    tab.bytes.assign(kHecrTables[row].kind == HecrTableKind::Paged ? Capacity(kHecrTables[row]) : 0, 0);
  }

  // Paged and events downloads.
  void Write(size_t row, uint16_t param, const Bytes& data) {
    const auto& t = kHecrTables[row];
    if (t.kind == HecrTableKind::Paged) {
      Bytes& area = Area(row);
      // Package param lands at param x packageSize; bytes past the area are dropped, and a package
      // wholly past it is ignored.
      const size_t at = size_t{param} * t.packageSize;
      if (at < area.size())
        std::copy_n(data.begin(), std::min(data.size(), area.size() - at),
                    area.begin() + static_cast<ptrdiff_t>(at));
    } else {
      Bytes& list = tables[row].bytes;
      // Param 0 starts a new list; later packages append up to capacity, so capacity 100 with 90
      // held takes 10 of 20 bytes.
      if (param == 0) list.clear();
      const size_t room = Capacity(t) > list.size() ? Capacity(t) - list.size() : 0;
      list.insert(list.end(), data.begin(),
                  data.begin() + static_cast<ptrdiff_t>(std::min(room, data.size())));
    }
    ++tables[row].received;
    turns.erase(t.upload);  // rows sharing the upload start again with the first
  }
  // Label downloads and uploads.
  void WriteLabel(size_t row, uint8_t labelNo, uint16_t param, const Bytes& data) {
    Bytes& label = tables[row].labels[labelNo];
    const size_t at = size_t{param} * kHecrTables[row].packageSize;
    // Param 0 restarts the label; the label grows to fit any package, with gaps zero-filled and no
    // capacity limit.
    if (param == 0) label.clear();
    if (label.size() < at + data.size()) label.resize(at + data.size(), 0);
    std::copy(data.begin(), data.end(), label.begin() + static_cast<ptrdiff_t>(at));
    ++tables[row].received;
  }
  Bytes ReadLabel(size_t row, uint8_t labelNo, uint16_t param) const {
    const auto it = tables[row].labels.find(labelNo);
    if (it == tables[row].labels.end()) return {};
    const Bytes& label = it->second;
    const size_t package = kHecrTables[row].packageSize, from = size_t{param} * package;
    // A package past the label's end answers with no data.
    if (from >= label.size()) return {};
    return Bytes(label.begin() + static_cast<ptrdiff_t>(from),
                 label.begin() + static_cast<ptrdiff_t>(std::min(label.size(), from + package)));
  }

  // Paged and events uploads: the package of the upload stream, and whether
  // it ends the row's turn (no data, or the last package of a full table).
  Bytes Read(size_t row, uint16_t param, bool& turnEnds) {
    const auto& t = kHecrTables[row];
    const Bytes& area = t.kind == HecrTableKind::Paged ? Area(row) : tables[row].bytes;
    const size_t package = t.uploadPackage ? t.uploadPackage : t.packageSize;
    // The stream is uploadHead zero bytes followed by the area. With a head of 4, an area of 10
    // and a package of 8, param 0 gives 4 zeros and area bytes 0..3, param 1 gives area bytes
    // 4..9, and param 2 gives nothing.
    const size_t total = t.uploadHead + area.size();
    const size_t from = size_t{param} * package;
    Bytes data;
    if (from < total) {
      const size_t to = std::min(total, from + package);
      data.assign(to - from, 0);
      for (size_t i = std::max(from, size_t{t.uploadHead}); i < to; ++i)
        data[i - from] = area[i - t.uploadHead];
    }
    // A paged area is always sized to its capacity and so always full; an events list is full only
    // once it reaches capacity.
    const bool full = area.size() >= Capacity(t);
    turnEnds = data.empty() || (full && from + package >= total);
    return data;
  }
  void EndTurn(uint16_t cmd) {
    const size_t rows = UploadRows(cmd).size();
    // Only a shared upload command keeps a turn, and it wraps back to the first row.
    if (rows > 1) turns[cmd] = (turns[cmd] + 1) % rows;
  }

  std::optional<Answers> Serve(const Bytes& request, SimDevice& device);
};

std::optional<Answers> SimHecrTables::State::Serve(const Bytes& request, SimDevice& device) {
  // The command is bytes 5..6, big-endian; frames too short or with a command outside the tables
  // are declined with nullopt before parsing.
  if (request.size() < 13 || !IsTableCommand(static_cast<uint16_t>(GetBE(request, 5, 2))))
    return std::nullopt;
  auto frame = ParseHecr(request);
  if (!frame) return std::nullopt;
  // The information bytes are read from the device before mu is taken; the hotkey bytes are read
  // only for commands whose rows depend on them.
  const std::optional<uint8_t> codeLen = device.InfoByte(147);
  std::optional<uint8_t> hotHigh, hotLow, touch;
  if (NeedsHotKeyInfo(frame->cmd)) {
    hotHigh = device.InfoByte(112);
    hotLow = device.InfoByte(113);
    touch = device.InfoByte(210);
  }

  std::unique_lock lock(mu);
  if (codeLen) lfCodeLen = *codeLen;
  // HotKeyCount is byte 112 high and byte 113 low, and it changes only when both are present.
  if (hotHigh && hotLow) hotKeyCount = static_cast<uint16_t>(*hotHigh << 8 | *hotLow);
  if (touch) touchFlag = *touch;
  std::optional<std::pair<size_t, Role>> target;
  if (frame->cmd != kHecrSetClock && frame->cmd != kHecrTableCounts) {
    target = Resolve(frame->cmd);
    if (!target) return std::nullopt;  // a command of the other button layout
  }
  Command& c = commands[frame->cmd];
  // Every request to a table command counts, dropped ones included; the faults are copied so this
  // answer uses one consistent set.
  const int n = ++c.seen;
  const HecrCommandFaults f = c.faults;
  // Hits: a knob of 0 is off. Otherwise requests after f.after are hit, for knob requests when the
  // knob is positive or for good when it is negative; knob 2 with after 3 hits requests 4 and 5.
  // An empty Answers sends no reply.
  if (Hits(f.drop, f.after, n)) return Answers{};

  uint16_t cmd = kHecrAck;
  Bytes data;
  if (frame->cmd == kHecrSetClock) {
    clock = frame->data;
    ++clockCount;
  } else if (frame->cmd == kHecrTableCounts) {
    cmd = kHecrTableCounts;
    // Sixteen bytes of eight big-endian counters. A keyed row's counterAt is a byte offset, so
    // counterAt 4 fills counter 2 at bytes 4..5 with the row's record count, capped at 0xFFFF,
    // unless SetCounter pinned it.
    data.assign(16, 0);
    for (size_t i = 0; i < kTableCount; ++i) {
      const int at = kHecrTables[i].counterAt;
      if (kHecrTables[i].kind == HecrTableKind::Keyed && at >= 0 && !counterSet[at / 2])
        counters[at / 2] = static_cast<uint16_t>(std::min<size_t>(tables[i].records.size(), 0xFFFF));
    }
    for (size_t i = 0; i < 8; ++i) PutBE(data, i * 2, counters[i], 2);
  } else {
    const auto [row, role] = *target;
    const auto& t = kHecrTables[row];
    const bool keyed = t.kind == HecrTableKind::Keyed;
    const bool labels = t.kind == HecrTableKind::Labels;
    switch (role) {
      case Role::Download:
        if (labels) {
          WriteLabel(row, frame->packageNo, frame->param, frame->data);
        } else if (keyed) {
          // A record of another size is not the scale's: it neither stores
          // nor acknowledges it.
          if (!Fits(t, frame->data.size())) return Answers{};
          Store(row, std::move(frame->data));
        } else {
          Write(row, frame->param, frame->data);
        }
        break;
      case Role::Upload:
        cmd = frame->cmd;
        if (labels) {
          data = ReadLabel(row, frame->packageNo, frame->param);
        } else if (keyed) {
          const auto& keys = Order(row);
          // Param indexes the ascending keys; past the last key the answer has no data.
          if (frame->param < keys.size()) data = tables[row].records.at(keys[frame->param]);
        } else {
          bool turnEnds = false;
          data = Read(row, frame->param, turnEnds);
          // A finished upload hands the shared command to the next row.
          if (turnEnds) EndTurn(frame->cmd);
        }
        break;
      case Role::ByKey: {
        cmd = frame->cmd;
        if (frame->data.size() >= 4) {
          const auto& records = tables[row].records;
          // The key is the first 4 data bytes, read as 8 BCD digits.
          auto it = records.find(static_cast<uint32_t>(BcdValue(frame->data.data(), 4)));
          if (it != records.end()) data = it->second;
        }
        break;
      }
      case Role::Erase:
        Clear(row);
        break;
    }
  }

  uint16_t param = frame->param;
  // These faults act on the answer after its content is built.
  if (Hits(f.wrongParam, f.after, n)) param = static_cast<uint16_t>(param - 1);
  if (Hits(f.wrongCmd, f.after, n)) cmd = static_cast<uint16_t>(cmd + 1);
  if (Hits(f.emptyData, f.after, n)) data.clear();
  Bytes answer = BuildHecr(cmd, param, data);
  // Bumps one byte: byte 12 of an answer without data, otherwise the last byte.
  if (Hits(f.badCrc, f.after, n)) ++answer[data.empty() ? 12 : answer.size() - 1];
  if (Hits(f.damage, f.after, n) && f.damageAt < answer.size()) answer[f.damageAt] ^= 1;

  if (Hits(f.late, f.after, n) && f.lateMs > 0) {
    const uint64_t generation = lateGeneration;
    // wait_for releases mu while waiting, so other requests and test calls go on. A
    // CancelLateAnswers during the wait drops this answer; a timeout sends it late.
    if (lateCv.wait_for(lock, std::chrono::milliseconds(f.lateMs),
                        [&] { return lateGeneration != generation; }))
      return Answers{};
  }
  return Answers{std::move(answer)};
}

SimHecrTables::SimHecrTables(SimDevice& device) : state_(std::make_shared<State>()) {
  const Bytes info = device.InfoBlock();
  // Each starting value is taken only when the block is long enough; Serve refreshes them on every
  // request.
  if (info.size() > 147) state_->lfCodeLen = info[147];
  if (info.size() > 113) state_->hotKeyCount = static_cast<uint16_t>(GetBE(info, 112, 2));
  if (info.size() > 210) state_->touchFlag = info[210];
  // Clearing every row sizes the paged areas to their capacity from the start.
  for (size_t i = 0; i < kTableCount; ++i) state_->Clear(i);
  // The handler keeps its own reference to State and a raw pointer to the device.
  device.AddHandler([state = state_, dev = &device](const Bytes& request, const Peer&) {
    return state->Serve(request, *dev);
  });
}

SimHecrTables::~SimHecrTables() {
  // Faults are cleared first so no new late wait begins; then the waiting ones are released.
  ClearFaults();
  CancelLateAnswers();
}

size_t SimHecrTables::Count(uint8_t dataType) const {
  std::lock_guard lock(state_->mu);
  // Accessors address the first active row of the type and kind.
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Keyed});
  return row < kTableCount ? state_->tables[row].records.size() : 0;
}

std::vector<uint32_t> SimHecrTables::Keys(uint8_t dataType) const {
  std::lock_guard lock(state_->mu);
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Keyed});
  return row < kTableCount ? state_->Order(row) : std::vector<uint32_t>{};
}

std::vector<Bytes> SimHecrTables::Records(uint8_t dataType) const {
  std::lock_guard lock(state_->mu);
  std::vector<Bytes> out;
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Keyed});
  if (row == kTableCount) return out;
  const auto& records = state_->tables[row].records;
  out.reserve(records.size());
  for (uint32_t key : state_->Order(row)) out.push_back(records.at(key));
  return out;
}

std::optional<Bytes> SimHecrTables::Record(uint8_t dataType, uint32_t key) const {
  std::lock_guard lock(state_->mu);
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Keyed});
  if (row == kTableCount) return std::nullopt;
  const auto& records = state_->tables[row].records;
  auto it = records.find(key);
  if (it == records.end()) return std::nullopt;
  return it->second;
}

void SimHecrTables::PutRecord(uint8_t dataType, Bytes record) {
  std::lock_guard lock(state_->mu);
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Keyed});
  if (row < kTableCount) state_->Store(row, std::move(record));
}

Bytes SimHecrTables::Area(uint8_t dataType) const {
  std::lock_guard lock(state_->mu);
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Paged});
  // Reading the area also resizes it to the current capacity.
  return row < kTableCount ? state_->Area(row) : Bytes();
}

void SimHecrTables::SetArea(uint8_t dataType, const Bytes& area) {
  std::lock_guard lock(state_->mu);
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Paged});
  if (row == kTableCount) return;
  Bytes& b = state_->Area(row);
  // The area is zeroed first, so a short input leaves the rest zero; a long one is cut to
  // capacity.
  std::fill(b.begin(), b.end(), 0);
  std::copy_n(area.begin(), std::min(area.size(), b.size()), b.begin());
}

Bytes SimHecrTables::Events(uint8_t dataType) const {
  std::lock_guard lock(state_->mu);
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Events});
  return row < kTableCount ? state_->tables[row].bytes : Bytes();
}

void SimHecrTables::SetEvents(uint8_t dataType, Bytes events) {
  std::lock_guard lock(state_->mu);
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Events});
  // Set as given, without the capacity limit that downloads keep.
  if (row < kTableCount) state_->tables[row].bytes = std::move(events);
}

void SimHecrTables::Clear(uint8_t dataType) {
  std::lock_guard lock(state_->mu);
  // Clears every row of the type, active or not.
  for (size_t i = 0; i < kTableCount; ++i)
    if (kHecrTables[i].dataType == dataType) state_->Clear(i);
}

Bytes SimHecrTables::Label(uint8_t dataType, uint8_t labelNo) const {
  std::lock_guard lock(state_->mu);
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Labels});
  if (row == kTableCount) return {};
  const auto& labels = state_->tables[row].labels;
  const auto it = labels.find(labelNo);
  return it == labels.end() ? Bytes() : it->second;
}

void SimHecrTables::SetLabel(uint8_t dataType, uint8_t labelNo, Bytes label) {
  std::lock_guard lock(state_->mu);
  const size_t row = state_->RowOf(dataType, {HecrTableKind::Labels});
  if (row < kTableCount) state_->tables[row].labels[labelNo] = std::move(label);
}

uint64_t SimHecrTables::Received(uint8_t dataType) const {
  std::lock_guard lock(state_->mu);
  uint64_t n = 0;
  for (size_t i = 0; i < kTableCount; ++i)
    if (kHecrTables[i].dataType == dataType) n += state_->tables[i].received;
  return n;
}

void SimHecrTables::SetKeepData(uint8_t dataType, bool keep) {
  std::lock_guard lock(state_->mu);
  for (size_t i = 0; i < kTableCount; ++i)
    if (kHecrTables[i].dataType == dataType) state_->tables[i].keep = keep;
}

Bytes SimHecrTables::LastClock() const {
  std::lock_guard lock(state_->mu);
  return state_->clock;
}

int SimHecrTables::ClockCount() const {
  std::lock_guard lock(state_->mu);
  return state_->clockCount;
}

void SimHecrTables::SetCounter(size_t offset, uint16_t value) {
  // A byte offset into the 16-byte answer, which must be even.
  if (offset >= 16 || offset % 2 != 0) return;
  std::lock_guard lock(state_->mu);
  state_->counters[offset / 2] = value;
  state_->counterSet[offset / 2] = true;
}

void SimHecrTables::SetFaults(uint16_t cmd, const HecrCommandFaults& faults) {
  std::lock_guard lock(state_->mu);
  // Setting faults restarts the command's count, so after counts from this point.
  state_->commands[cmd] = {faults, 0};
}

void SimHecrTables::ClearFaults() {
  std::lock_guard lock(state_->mu);
  // Request counts are kept.
  for (auto& [cmd, c] : state_->commands) c.faults = {};
}

int SimHecrTables::RequestsSeen(uint16_t cmd) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->commands.find(cmd);
  return it == state_->commands.end() ? 0 : it->second.seen;
}

void SimHecrTables::CancelLateAnswers() {
  {
    std::lock_guard lock(state_->mu);
    ++state_->lateGeneration;
  }
  // Notified after mu is released; every late answer waiting on the old generation returns without
  // answering.
  state_->lateCv.notify_all();
}

}  // namespace vemkasim

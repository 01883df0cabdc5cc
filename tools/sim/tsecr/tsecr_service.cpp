/*
 * Implements the simulated scale's service: an accept thread starts one thread per connection, and
 * each thread repeatedly reads one request with ServeHttp or ServeTcp. Every request is recorded
 * through Keep before NextFault decides whether a configured fault replaces the normal answer.
 * Unfaulted requests go to SqlRequest, which holds dbMu_ for the database, or to FileRequest,
 * which works on the folder tree under root_. The fault setting, the recorded requests, the
 * observer and the connection list are shared under mu_. Stop shuts the sockets, wakes stalled
 * threads, joins the accept thread and then each connection thread, and only then closes the
 * descriptors.
 */
#include "sim/tsecr/tsecr_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "sim/tsecr/tsecr_db.h"

namespace vemkasim {

namespace fs = std::filesystem;

namespace {

// Bounds on what a request may claim before it is read.
constexpr size_t kMaxHead = 64 * 1024;
// A body above this size is refused on both links; the request is still recorded, and then the
// connection closes.
constexpr size_t kMaxBody = 256u * 1024 * 1024;
// A TCP file frame's payload starts with this fixed name record; the name ends at its first NUL,
// and the bytes after the record are the file content.
constexpr size_t kNameRecord = 32;

// The scale's folders and the file data types stored in each.
struct FolderRow {
  const char* name;
  std::vector<int> dataTypes;
};
// The table is built once on first use; Start makes one directory per row, and the lookups below
// search it in order, e.g. data type 4357 maps to "KeyImage".
const std::vector<FolderRow>& Folders() {
  static const std::vector<FolderRow> rows = {
      {"Label", {32, 33, 34, 4098}},     {"File", {152, 4099, 8195}},   {"Image", {4096}},
      {"Video", {4097}},                 {"DisplayImage", {4100}},      {"KeyImage", {4101, 4357}},
      {"CategoryImage", {4102}},         {"DataBase", {4103}},          {"Parameter", {4104}},
      {"DataBaseRecovery", {4105}},
  };
  return rows;
}

// Returns the first folder that lists dataType, or "" for none, e.g. 152 gives "File" and 0 gives
// "".
std::string FolderOfDataType(int dataType) {
  for (const FolderRow& r : Folders())
    if (std::find(r.dataTypes.begin(), r.dataTypes.end(), dataType) != r.dataTypes.end()) return r.name;
  return {};
}

bool IsFolder(const std::string& name) {
  return std::any_of(Folders().begin(), Folders().end(), [&](const FolderRow& r) { return name == r.name; });
}

// Data types whose TCP frames carry a file (the 32-byte name record first).
bool IsFileDataType(int dataType) {
  // 32 falls below the range but counts because "Label" lists it, while 5000 counts through the
  // range alone; FileRequest then refuses 5000's empty folder with "no such folder".
  return (dataType >= 4096 && dataType <= 8191) || !FolderOfDataType(dataType).empty();
}

// A file name that stays inside its folder: no separators, no "." or "..",
// no control characters.
bool SafeName(const std::string& name) {
  // "." and ".." contain no separator, yet they name the folder itself or its parent, so they are
  // rejected explicitly.
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
  });
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Little-endian: 5 is written as bytes 05 00 00 00.
void PutLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
// The caller must have at least at+4 bytes; here it only reads the 8-byte TCP head.
uint32_t LE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}
uint16_t LE16(const std::string& s, size_t at) {
  // Bytes 0x34 0x12 give 0x1234.
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// create_directory returns false when the path already exists, so a name collision draws another
// random number; after 100 misses the start fails.
fs::path FreshTempDir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    fs::path p = fs::temp_directory_path() / ("vemka-tsecr-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) return p;
  }
  throw std::runtime_error("TSecr service: no temporary directory");
}

}  // namespace

// Both names are lowercased for the compare, and the first match wins; an absent header and an
// empty one both give "".
std::string TSecrRequest::Header(std::string_view name) const {
  const std::string want = Lower(std::string(name));
  for (const auto& [n, v] : headers)
    if (Lower(n) == want) return v;
  return {};
}

// One accepted connection; its socket is closed only after its thread has
// been joined, so Stop may shut it down at any time.
struct SimTSecrService::Conn {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
  std::string buffered;  // bytes read past the last request

  // Appends what arrives; false when the peer closed or an error ended it.
  bool ReadMore() {
    char buf[65536];
    for (;;) {
      // One recv per call, returning as soon as any bytes arrive; 0 (peer closed) or an error
      // other than EINTR ends the connection.
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        buffered.append(buf, static_cast<size_t>(n));
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  }
  // Exactly n bytes from the buffer and the socket.
  bool Take(size_t n, std::string& out) {
    // Bytes beyond n stay in buffered, so a request pipelined behind this one is not lost.
    while (buffered.size() < n)
      if (!ReadMore()) return false;
    out = buffered.substr(0, n);
    buffered.erase(0, n);
    return true;
  }
  bool Write(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE;
      // a partial send advances at and retries.
      const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // Only shuts down, never closes, so a blocked recv returns 0 while the descriptor number stays
  // owned until the thread is joined.
  void Shut() { ::shutdown(fd, SHUT_RDWR); }
};

SimTSecrService::SimTSecrService(std::string addr, uint16_t port, TSecrLink link, fs::path root)
    : addr_(std::move(addr)), port_(port), link_(link), root_(std::move(root)) {}

// Stop runs first so no connection thread can touch db_ as it closes; the root is removed only
// when Start created it.
SimTSecrService::~SimTSecrService() {
  Stop();
  if (db_) sqlite3_close(db_);
  if (ownRoot_) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

void SimTSecrService::Start() {
  if (running_) return;
  // The database is opened once and kept across Stop and Start, so its data outlives a restart.
  if (!db_) db_ = OpenTSecrDatabase();
  if (root_.empty()) {
    root_ = FreshTempDir();
    ownRoot_ = true;
  }
  for (const FolderRow& r : Folders()) fs::create_directories(root_ / r.name);

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("TSecr service: socket: ") + std::strerror(errno));
  // SO_REUSEADDR only (no SO_REUSEPORT), so a port another server holds
  // fails the bind instead of being shared.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port_);
  // Only a numeric IPv4 address is accepted, e.g. "localhost" throws.
  if (::inet_pton(AF_INET, addr_.c_str(), &sa.sin_addr) != 1) {
    ::close(fd);
    throw std::runtime_error("TSecr service: bad address " + addr_);
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0) {
    const std::string err = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("TSecr service: cannot listen on " + addr_ + ":" + std::to_string(port_) + ": " + err);
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  // With port 0 the kernel picks the port; reading it back makes Port() report the real one.
  port_ = ntohs(sa.sin_port);
  listenFd_ = fd;
  // Cleared before the accept thread starts, so a restart after Stop does not exit at once.
  stopping_ = false;
  running_ = true;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void SimTSecrService::Stop() {
  if (!running_) return;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    stopCv_.notify_all();
    // Shut under mu_ so blocked reads return and their threads can finish; the listening socket's
    // shutdown then wakes accept4.
    for (auto& c : conns_) c->Shut();
  }
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptThread_.join();
  ::close(listenFd_);
  listenFd_ = -1;
  std::list<std::unique_ptr<Conn>> conns;
  {
    std::lock_guard lock(mu_);
    conns.swap(conns_);
  }
  for (auto& c : conns) {
    // Shut again, because a connection the accept thread added after the first pass would
    // otherwise keep its join waiting.
    c->Shut();
    c->thread.join();
    ::close(c->fd);
  }
  running_ = false;
}

void SimTSecrService::AcceptLoop() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Checked before the error cases, since shutting down the listening socket makes accept4 fail;
    // a connection accepted during Stop is closed without being served.
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::list<std::unique_ptr<Conn>> finished;
    // The lock is held for the rest of the iteration; finished threads have already set done, so
    // their joins return promptly.
    std::lock_guard lock(mu_);
    // Connections whose thread ended are joined here, so a long run does
    // not collect them.
    for (auto it = conns_.begin(); it != conns_.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& c : finished) {
      c->thread.join();
      ::close(c->fd);
    }
    auto conn = std::make_unique<Conn>();
    conn->fd = fd;
    // The thread gets a raw pointer; the Conn stays owned by conns_, or by Stop's local list,
    // until its thread is joined.
    Conn* raw = conn.get();
    conns_.push_back(std::move(conn));
    raw->thread = std::thread([this, raw] {
      Serve(raw);
      raw->done = true;
    });
  }
}

void SimTSecrService::Serve(Conn* c) {
  // One request per iteration; the loop ends when a handler returns false or Stop sets stopping_,
  // and the descriptor is closed later by AcceptLoop or Stop.
  while (!stopping_) {
    const bool more = link_ == TSecrLink::Http ? ServeHttp(c) : ServeTcp(c);
    if (!more) break;
  }
  c->Shut();
}

// E.g. SetFault(Fail, 2, 1): the next request is normal, the two after it fail, and later ones are
// normal again.
void SimTSecrService::SetFault(TSecrFault fault, int count, int skip) {
  std::lock_guard lock(mu_);
  fault_ = fault;
  faultLeft_ = count;
  faultSkip_ = skip;
}

// The fault of the request just received, counting it against the setting.
TSecrFault SimTSecrService::NextFault(bool& stall) {
  std::lock_guard lock(mu_);
  stall = false;
  if (fault_ == TSecrFault::None) return TSecrFault::None;
  if (faultSkip_ > 0) {
    --faultSkip_;
    return TSecrFault::None;
  }
  // A count used up reads 0; a negative count is never decremented, so its fault applies to every
  // later request.
  if (faultLeft_ == 0) return TSecrFault::None;
  if (faultLeft_ > 0) --faultLeft_;
  stall = fault_ == TSecrFault::Stall;
  return fault_;
}

void SimTSecrService::StallUntilStop() {
  std::unique_lock lock(mu_);
  // Stop sets stopping_ and notifies while holding mu_, so this wait cannot miss the wakeup.
  stopCv_.wait(lock, [this] { return stopping_.load(); });
}

// The observer is copied under the lock and called after its release, so it may call Requests or
// SetFault without deadlock; seen_ counts even when capacity_ is 0.
void SimTSecrService::Keep(TSecrRequest r) {
  std::function<void(const TSecrRequest&)> observer;
  {
    std::lock_guard lock(mu_);
    ++seen_;
    observer = observer_;
    if (capacity_ > 0) {
      // The oldest record is dropped to keep at most capacity_ records.
      if (requests_.size() >= capacity_) requests_.erase(requests_.begin());
      requests_.push_back(r);
    }
  }
  if (observer) observer(r);
}

std::vector<TSecrRequest> SimTSecrService::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}
size_t SimTSecrService::RequestCount() const {
  std::lock_guard lock(mu_);
  return seen_;
}
void SimTSecrService::ClearRequests() {
  std::lock_guard lock(mu_);
  requests_.clear();
  seen_ = 0;
}
// Trims the oldest records down to the new capacity; 0 stops recording while RequestCount keeps
// counting.
void SimTSecrService::SetRecordCapacity(size_t requests) {
  std::lock_guard lock(mu_);
  capacity_ = requests;
  if (requests_.size() > capacity_)
    requests_.erase(requests_.begin(), requests_.begin() + static_cast<std::ptrdiff_t>(requests_.size() - capacity_));
}
void SimTSecrService::SetObserver(std::function<void(const TSecrRequest&)> observer) {
  std::lock_guard lock(mu_);
  observer_ = std::move(observer);
}

// Statements are prepared one after another through tail, and a tail of only whitespace yields a
// null statement that is skipped. rows is cleared for each statement, so only the last one's rows
// return. There is no transaction: statements before a failing one stay applied.
std::vector<SqlRow> SimTSecrService::Sql(const std::string& sql) {
  std::lock_guard lock(dbMu_);
  if (!db_) db_ = OpenTSecrDatabase();
  std::vector<SqlRow> rows;
  const char* at = sql.c_str();
  const char* end = at + sql.size();
  while (at < end) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, at, static_cast<int>(end - at), &st, &tail) != SQLITE_OK)
      throw std::runtime_error(std::string("SQL: ") + sqlite3_errmsg(db_) + " in " + sql);
    at = tail;
    if (!st) continue;
    rows.clear();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      SqlRow& row = rows.emplace_back();
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        // NULL becomes nullopt; other values are converted to text by SQLite, e.g. integer 42
        // gives "42".
        if (sqlite3_column_type(st, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                       static_cast<size_t>(sqlite3_column_bytes(st, c))));
        }
      }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("SQL: ") + sqlite3_errmsg(db_) + " in " + sql);
  }
  return rows;
}

std::string SimTSecrService::Cell(const std::string& sql) {
  const auto rows = Sql(sql);
  // Zero rows, two rows or two columns all throw.
  if (rows.size() != 1 || rows[0].size() != 1) throw std::runtime_error("SQL: not one cell: " + sql);
  return rows[0][0].value_or("");
}

SimTSecrService::Reply SimTSecrService::SqlRequest(const std::string& body, bool query, bool tcp) {
  Reply r;
  std::string error;
  std::lock_guard lock(dbMu_);
  // The query path needs both the flag and a body starting with SELECT; anything else runs as
  // statements in one transaction. HTTP gets the dataset packet, TCP the text lines.
  if (query && IsSelect(body)) {
    r.ok = RunTSecrQuery(db_, body, !tcp, r.body, error);
  } else {
    r.ok = RunTSecrStatements(db_, body, error);
  }
  // On failure the body carries the error text instead of any partial result.
  if (!r.ok) r.body = error;
  return r;
}

// The folder is checked first; LIST and ClearImg ignore the name, the other operations need
// SafeName, and an unknown operation falls through to "file request failed".
SimTSecrService::Reply SimTSecrService::FileRequest(const std::string& op, const std::string& dir,
                                                    const std::string& name, const std::string& body) {
  Reply r;
  r.ok = false;
  if (!IsFolder(dir)) {
    r.body = "no such folder";
    return r;
  }
  const fs::path folder = root_ / dir;
  std::error_code ec;
  if (op == "LIST") {
    std::vector<std::string> names;
    // With ec set, an unreadable folder iterates nothing and the request fails; regular files are
    // listed sorted, each ending in CRLF.
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) r.body += n + "\r\n";
    r.ok = !ec;
    return r;
  }
  if (op == "ClearImg") {
    // Every entry of the folder is removed, subdirectories too.
    for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
    r.ok = !ec;
    return r;
  }
  if (!SafeName(name)) {
    r.body = "refused file name";
    return r;
  }
  const fs::path file = folder / name;
  if (op == "COVER") {
    // Creates the file or truncates it; success is the stream state after the write.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    r.ok = static_cast<bool>(out);
  } else if (op == "GET") {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream ss;
      ss << in.rdbuf();
      r.body = ss.str();
      r.ok = true;
    }
  } else if (op == "DELETE") {
    // remove returns false for a missing file, so deleting an absent name fails.
    r.ok = fs::remove(file, ec);
  }
  if (!r.ok && r.body.empty()) r.body = "file request failed";
  return r;
}

// One HTTP request and its answer; false when the connection ends.
bool SimTSecrService::ServeHttp(Conn* c) {
  size_t end;
  while ((end = c->buffered.find("\r\n\r\n")) == std::string::npos) {
    // The size check comes before each read, so a head with no blank line closes the connection
    // once more than 64 KiB are buffered.
    if (c->buffered.size() > kMaxHead || !c->ReadMore()) return false;
  }
  TSecrRequest req;
  req.head = c->buffered.substr(0, end + 4);
  c->buffered.erase(0, end + 4);
  size_t length = 0;
  bool close = false;
  // Parsing starts after the request line and ends at the blank line; a line without a colon is
  // skipped, and a value loses leading blanks only.
  for (size_t at = req.head.find("\r\n") + 2; at < end;) {
    const size_t eol = req.head.find("\r\n", at);
    const std::string line = req.head.substr(at, eol - at);
    at = eol + 2;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    req.headers.emplace_back(line.substr(0, colon), value);
  }
  const std::string cl = req.Header("Content-Length");
  // A missing header means no body; strtoull stops at the first non-digit, e.g. "12abc" gives 12
  // and "abc" gives 0.
  if (!cl.empty()) length = std::strtoull(cl.c_str(), nullptr, 10);
  close = Lower(req.Header("Connection")) == "close";
  // The request is recorded even when its body is too long or cut short, before the connection
  // closes.
  if (length > kMaxBody || !c->Take(length, req.body)) {
    Keep(req);
    return false;
  }
  Keep(req);

  bool stall = false;
  const TSecrFault fault = NextFault(stall);
  if (stall) {
    StallUntilStop();
    return false;
  }
  switch (fault) {
    case TSecrFault::Close: return false;
    case TSecrFault::Http500:
      c->Write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
      // The connection stays open unless the client sent Connection: close.
      return !close;
    case TSecrFault::Malformed:
    case TSecrFault::LengthMinusOne:
    case TSecrFault::LengthHuge:
      c->Write("THIS IS NOT HTTP\r\n\r\n");
      return false;
    default: break;
  }

  Reply reply;
  const std::string cls = req.Header("WD_CLASSNAME");
  // Only Fail and BadPacket reach here with a fault; the request is not run, and the default reply
  // is then overridden below.
  if (fault != TSecrFault::None) {
    // A faulty answer stands for a scale that did not do the request.
  } else if (cls == "SQLiteProc") {
    // WD_PROCTYPE "258" marks a query; any other value runs statements.
    reply = SqlRequest(req.body, req.Header("WD_PROCTYPE") == "258", false);
  } else if (cls == "FileProc") {
    reply = FileRequest(req.Header("WD_PROCTYPE"), req.Header("WD_DIRNAME"), req.Header("WD_FILENAME"), req.body);
  } else {
    reply.ok = false;
    reply.body = "unknown request class";
  }
  if (fault == TSecrFault::Fail) reply.ok = false;
  if (fault == TSecrFault::BadPacket) {
    reply.ok = true;
    reply.body = "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><ROWDATA><ROW ID=\"1\"";
  }
  std::string out = "HTTP/1.1 200 OK\r\nWD_RETURN: ";
  out += reply.ok ? "SUCCESS" : "FAIL";
  out += "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(reply.body.size());
  out += close ? "\r\nConnection: close\r\n\r\n" : "\r\nConnection: keep-alive\r\n\r\n";
  out += reply.body;
  if (!c->Write(out)) return false;
  return !close;
}

// One TCP frame and its answer; false when the connection ends.
bool SimTSecrService::ServeTcp(Conn* c) {
  TSecrRequest req;
  // Head layout: bytes 0-3 the signed length, 4-5 procType, 6-7 dataType; e.g. 05 00 00 00 01 00
  // 00 00 gives length 5, procType 1 and dataType 0, an SQL query.
  if (!c->Take(8, req.head)) return false;
  req.length = static_cast<int32_t>(LE32(req.head, 0));
  req.procType = LE16(req.head, 4);
  req.dataType = LE16(req.head, 6);
  if (req.length < 0 || static_cast<size_t>(req.length) > kMaxBody ||
      !c->Take(static_cast<size_t>(req.length), req.body)) {
    Keep(req);
    return false;
  }
  Keep(req);

  bool stall = false;
  const TSecrFault fault = NextFault(stall);
  if (stall) {
    StallUntilStop();
    return false;
  }
  std::string out;
  switch (fault) {
    case TSecrFault::Close: return false;
    case TSecrFault::Malformed:
      // Three bytes of an 8-byte reply head, then the connection closes.
      c->Write(std::string("\x10\x00\x00", 3));
      return false;
    case TSecrFault::LengthMinusOne:
      PutLE32(out, 0xFFFFFFFFu);
      PutLE32(out, 0);
      c->Write(out);
      return false;
    case TSecrFault::LengthHuge:
      PutLE32(out, 0x7FFFFFFFu);
      PutLE32(out, 0);
      c->Write(out + "partial");
      return false;
    default: break;
  }

  Reply reply;
  if (fault != TSecrFault::None) {
    // A faulty answer stands for a scale that did not do the request.
  } else if (IsFileDataType(req.dataType)) {
    // Indexed by procType: 0 COVER, 1 GET, 3 DELETE, 4 LIST, 6 ClearImg; 2, 5 and anything from 7
    // up give "", which fails below.
    static const char* const kOps[] = {"COVER", "GET", "", "DELETE", "LIST", "", "ClearImg"};
    const std::string op = req.procType < 7 ? kOps[req.procType] : "";
    // A payload shorter than the record is all name and no content; e.g. "a.png\0..." gives the
    // name "a.png".
    const std::string record = req.body.substr(0, std::min(req.body.size(), kNameRecord));
    const std::string name = record.substr(0, record.find('\0'));
    const std::string content = req.body.size() > kNameRecord ? req.body.substr(kNameRecord) : "";
    reply = FileRequest(op, FolderOfDataType(req.dataType), name, content);
    if (op.empty()) reply.ok = false;
  } else {
    // For SQL frames, procType 1 or 4 asks for a query, answered as text lines.
    reply = SqlRequest(req.body, req.procType == 1 || req.procType == 4, true);
  }
  // The TCP link has no status line, so Http500 answers as Fail.
  if (fault == TSecrFault::Fail || fault == TSecrFault::Http500) reply.ok = false;
  if (fault == TSecrFault::BadPacket) {
    reply.ok = true;
    reply.body = "not\ta\r\npacket\x01";
  }
  // Reply head: 4-byte body length, then code 0 for success or 1 for failure; e.g. success with
  // body "x" sends 01 00 00 00 00 00 00 00 then "x".
  PutLE32(out, static_cast<uint32_t>(reply.body.size()));
  PutLE32(out, reply.ok ? 0 : 1);
  return c->Write(out + reply.body);
}

// ---------------------------------------------------------------- SimTSecrScale

SimTSecrScale::SimTSecrScale(std::string addr, const TSecrInfo& info, uint16_t servicePort)
    : device_(SimDevice::TSecr(addr, info)) {
  // A servicePort of 0 keeps the device's own port; the service always listens on the port the
  // device reports.
  if (servicePort) device_->SetServicePort(servicePort);
  service_ = std::make_unique<SimTSecrService>(std::move(addr), device_->ServicePort(),
                                               info.linkType == 1 ? TSecrLink::Tcp : TSecrLink::Http);
}

SimTSecrScale::~SimTSecrScale() { Stop(); }

// The service starts first so the device's discovery answers point to a listening port; if the
// device fails, the service is stopped before the exception is rethrown.
void SimTSecrScale::Start() {
  service_->Start();
  try {
    device_->Start();
  } catch (...) {
    service_->Stop();
    throw;
  }
}

void SimTSecrScale::Stop() {
  // The device stops first, so discovery no longer answers by the time the service closes.
  device_->Stop();
  service_->Stop();
}

}  // namespace vemkasim

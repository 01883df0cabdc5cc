// The service of a simulated TSecr scale (Linux only): a TCP server on the
// scale's address and service port that speaks either the HTTP link (one
// POST per request, "WD_..." headers, "WD_RETURN" in the answer) or the
// framed TCP link (8-byte request head, 8-byte reply head). Behind it a
// real SQLite database holds every table the SDK's definitions name, and a
// folder tree in a temporary directory holds the scale's files.
//
// SQL requests run their statements one per line in one transaction (a
// failing statement rolls the request back and answers failure); queries
// are answered as a dataset packet (HTTP) or as text lines (TCP). File
// requests store, fetch, list, delete and clear files of the scale's
// folders; names that could leave a folder are refused.
//
// Tests read every request back, run SQL on the database directly, and set
// faults for chosen requests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/sim_device.h"

struct sqlite3;

namespace vemkasim {

enum class TSecrLink { Http, Tcp };

// Ways the service misbehaves on a request; a request that meets a fault
// is not run.
enum class TSecrFault {
  None,
  Fail,            // HTTP: WD_RETURN FAIL; TCP: result code 1
  Http500,         // HTTP: status 500 (TCP: as Fail)
  Close,           // closes the connection without a reply
  Stall,           // never answers (until the service stops)
  Malformed,       // HTTP: a reply that is not HTTP; TCP: a reply head cut short; then closes
  BadPacket,       // a query answered with success and a body that is not a dataset
  LengthMinusOne,  // TCP: reply length -1 (HTTP: as Malformed)
  LengthHuge,      // TCP: reply length 0x7FFFFFFF, a few bytes, then closes (HTTP: as Malformed)
};

// One request as the service received it (also the ones a fault answered).
struct TSecrRequest {
  std::string head;  // HTTP: request line and headers up to the blank line; TCP: the 8-byte frame head
  std::vector<std::pair<std::string, std::string>> headers;  // HTTP: the headers in order
  std::string body;  // TCP: the payload
  int32_t length = 0;     // TCP: the length field
  uint16_t procType = 0;  // TCP: the frame's ProcType
  uint16_t dataType = 0;  // TCP: the frame's DataType
  // The value of the first header of that name (letter case ignored), or "".
  std::string Header(std::string_view name) const;
};

// Rows of a query run by a test: one vector of cells per row, nullopt for
// null.
using SqlRow = std::vector<std::optional<std::string>>;

class SimTSecrService {
 public:
  // Listens on addr:port (0: an ephemeral port). root: the folder tree; an
  // empty path makes a fresh temporary directory that Stop leaves and the
  // destructor removes.
  SimTSecrService(std::string addr, uint16_t port, TSecrLink link, std::filesystem::path root = {});
  ~SimTSecrService();
  SimTSecrService(const SimTSecrService&) = delete;
  SimTSecrService& operator=(const SimTSecrService&) = delete;

  // Opens the database and listens; throws std::runtime_error when the port
  // is taken or the database cannot be made.
  void Start();
  // Stops listening, ends every connection (a stalled one too) and joins.
  void Stop();

  uint16_t Port() const { return port_; }
  const std::string& Addr() const { return addr_; }
  TSecrLink Link() const { return link_; }
  const std::filesystem::path& Root() const { return root_; }
  // The directory of one of the scale's folders ("Image", "Label", ...).
  std::filesystem::path Folder(const std::string& name) const { return root_ / name; }

  // The fault for requests skip+1 .. skip+count from now (count < 0: all
  // from skip+1 on). TSecrFault::None clears it.
  void SetFault(TSecrFault fault, int count = -1, int skip = 0);

  // Every request received since the last ClearRequests (the last
  // `capacity` ones; see SetRecordCapacity).
  std::vector<TSecrRequest> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  void SetRecordCapacity(size_t requests);
  // Called on a connection's thread for every request received.
  void SetObserver(std::function<void(const TSecrRequest&)> observer);

  // Runs SQL on the scale's database (statements separated by ';') and
  // returns the rows of the last one; throws std::runtime_error on error.
  std::vector<SqlRow> Sql(const std::string& sql);
  // The one cell of a one-row, one-column query ("" for null).
  std::string Cell(const std::string& sql);

 private:
  struct Conn;
  struct Reply {
    TSecrFault fault = TSecrFault::None;
    bool ok = true;
    std::string body;
  };
  void AcceptLoop();
  void Serve(Conn* c);
  bool ServeHttp(Conn* c);
  bool ServeTcp(Conn* c);
  TSecrFault NextFault(bool& stall);
  void Keep(TSecrRequest r);
  void StallUntilStop();

  // What a request does to the database and folders.
  Reply SqlRequest(const std::string& body, bool query, bool tcp);
  Reply FileRequest(const std::string& op, const std::string& dir, const std::string& name,
                    const std::string& body);

  const std::string addr_;
  uint16_t port_;
  const TSecrLink link_;
  std::filesystem::path root_;
  bool ownRoot_ = false;

  std::mutex dbMu_;
  sqlite3* db_ = nullptr;

  mutable std::mutex mu_;  // guards the fields below
  std::condition_variable stopCv_;
  TSecrFault fault_ = TSecrFault::None;
  int faultSkip_ = 0;
  int faultLeft_ = 0;  // < 0: all
  std::vector<TSecrRequest> requests_;
  size_t capacity_ = 1u << 20;
  size_t seen_ = 0;
  std::function<void(const TSecrRequest&)> observer_;
  std::list<std::unique_ptr<Conn>> conns_;

  int listenFd_ = -1;
  std::atomic<bool> stopping_{false};
  bool running_ = false;
  std::thread acceptThread_;
};

// A simulated TSecr scale: the device that answers discovery plus its
// service, on the same address; the link follows the block's link word
// (1: TCP, otherwise HTTP) and the service listens where discovery answers
// come from (the device's service port).
class SimTSecrScale {
 public:
  SimTSecrScale(std::string addr, const TSecrInfo& info = {}, uint16_t servicePort = 0);
  ~SimTSecrScale();
  // Starts the service, then the device; throws std::runtime_error.
  void Start();
  void Stop();
  SimDevice& Device() { return *device_; }
  SimTSecrService& Service() { return *service_; }

 private:
  std::unique_ptr<SimDevice> device_;
  std::unique_ptr<SimTSecrService> service_;
};

}  // namespace vemkasim

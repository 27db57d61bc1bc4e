// A scripted network of devices for discovery tests: listens for the
// discovery query on a loopback address and port, and answers every query it
// receives with the script's datagrams, each from its own 127.0.0.x source,
// to the query's sender. It sends to loopback only and refuses scripts and
// addresses that would do otherwise.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace discoveryresponder {

using Bytes = std::vector<std::uint8_t>;

// One scripted answer (format in README.md).
struct Reply {
  in_addr from{};  // source address, 127.0.0.0/8
  std::string instance = "printer";
  std::string service = "_host-config";
  bool question = false;  // the answer repeats the question
  bool srv = false;       // an SRV record of the name goes before the TXT record
  bool txt = true;        // the TXT record is there
  bool split = false;     // each record in a datagram of its own
  bool query = false;     // QR bit clear
  std::vector<std::string> strings;  // the TXT strings
  std::size_t truncate = 0;          // cut each datagram to this many bytes (0: whole)
  unsigned repeat = 1;
  unsigned delayMs = 0;
  bool isRaw = false;  // `raw` bytes go out exactly as given
  Bytes raw;
  int line = 0;
};

struct Script {
  std::vector<Reply> replies;
};

enum : std::size_t {
  kMaxScriptBytes = 1 << 20,
  kMaxLine = 4096,
  kMaxReplies = 1000,
  kMaxDatagram = 9000,
  kMaxRepeat = 100,
  kMaxDelayMs = 60000,
};

bool parseScript(const std::string& text, Script& out, std::string& error);
bool loadScript(const std::string& path, Script& out, std::string& error);

// The datagrams of one reply in sending order (once; repeat not applied).
std::vector<Bytes> datagramsOf(const Reply& reply);

// A device answer built directly, for tests and benchmarks that need bytes
// without a script: TXT strings under "<instance>._host-config._udp.local".
Bytes answerWith(const std::vector<std::string>& strings, const std::string& instance = "printer");

bool isLoopback(const in_addr& address);

struct Query {
  Bytes bytes;
  sockaddr_in from{};
};

class Responder {
 public:
  explicit Responder(Script script);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Listens on `address` (loopback only) and `port` (0: a free one). False
  // with the reason in `error` when it cannot.
  bool listen(const std::string& address, std::uint16_t port, std::string& error);
  // Serves on a thread of its own until stop().
  void start();
  void stop();
  // Serves on the calling thread until stop() or `maxQueries` queries were
  // answered (0: no limit); `observer` sees each query before it is answered.
  void serve(std::size_t maxQueries = 0, std::function<void(const Query&)> observer = nullptr);

  std::uint16_t port() const { return mPort; }
  std::string address() const;
  std::vector<Query> queries() const;
  bool waitForQueries(std::size_t n, unsigned ms) const;
  // Datagrams the responder has sent.
  std::size_t sent() const { return mSent.load(); }

 private:
  void answer(const sockaddr_in& to);

  Script mScript;
  int mFd = -1;
  in_addr mAddress{};
  std::uint16_t mPort = 0;
  std::atomic<bool> mStop{false};
  std::atomic<std::size_t> mSent{0};
  std::thread mThread;
  mutable std::mutex mMutex;
  mutable std::condition_variable mChanged;
  std::vector<Query> mQueries;
};

// For tests: a responder for `scriptText` listening on 127.0.0.1 (a free
// port) and serving on its thread. Throws std::runtime_error when the
// script does not read or no port can be had.
std::unique_ptr<Responder> serveOnLoopback(const std::string& scriptText);

}  // namespace discoveryresponder

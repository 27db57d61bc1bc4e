// The job engine's client of the desktop dialog service on the printing
// user's session bus: error and progress dialogs, their status, and a
// one-line text per event code. The one owner (the event handler) calls it
// under its own mutex; the client has no lock.
//
// The bus address comes from DBUS_SESSION_BUS_ADDRESS or, when this
// process runs as the printing user, from that user's own address file
// (<dir>/.vuz_<user>). Only unix:path= and unix:abstract= addresses are
// used; the connection is private, the bus must run as our own uid, and no
// reply is awaited longer than the reply time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

struct DBusConnection;

struct DialogSettings {
  std::string addressDir = "/tmp";
  std::chrono::milliseconds replyTimeout{5000};
};

// Dialog types of "show".
enum { VUZ_DIALOG_ERROR = 1, VUZ_DIALOG_PROGRESS = 2 };

namespace vuz {
// The address in the first `size` bytes of an address file: the text
// before its last byte (the terminator). Empty when the text is not a
// unix:path= or unix:abstract= address.
std::string addressFromFile(const unsigned char* bytes, size_t size);
bool acceptableAddress(const std::string& address);
// Reads <dir>/.vuz_<user> when it is a regular file (not a link) owned by
// `uid` and writable by nobody else; empty otherwise.
std::string readAddressFile(const std::string& dir, const std::string& user, unsigned uid);
// Text with &, < and > written as entities.
std::string escapeXml(const std::string& text);
}  // namespace vuz

class VUZClient {
 public:
  struct Ink {
    unsigned tech;
    unsigned cartType;
    unsigned level;
  };

  VUZClient(const std::string& user, const std::string& service, const std::string& objectPath,
            const std::string& interfaceName, const std::string& queueName, const std::string& jobId,
            const std::string& jobName, const DialogSettings& settings = DialogSettings());
  virtual ~VUZClient();
  VUZClient(const VUZClient&) = delete;
  VUZClient& operator=(const VUZClient&) = delete;

  virtual void clearInkLevels();
  virtual void syncInkLevels(unsigned tech, unsigned cartType, unsigned printheadId, unsigned level);
  virtual unsigned showError(unsigned eventCode, unsigned override_);
  virtual unsigned showProgress(int pageCount, int pagePercent, int waitForComplete);
  virtual unsigned dismiss(unsigned ticket);
  virtual unsigned updateError(unsigned ticket, unsigned eventCode, unsigned override_);
  virtual unsigned updateProgress(unsigned ticket, int pageCount, int pagePercent, int waitForComplete);
  virtual unsigned query(unsigned ticket);
  virtual unsigned deleteTicket(unsigned ticket);
  // Valid until the next call or the client's end; null without text.
  virtual const char* getSimpleMessage(unsigned eventCode);
  virtual unsigned show(unsigned dialogType, const std::string& payload);
  virtual unsigned update(unsigned ticket, const std::string& payload);

  bool connect();
  int disconnect();
  bool isConnected() const { return mConnected; }
  bool isActivated() const { return mActivated; }
  const std::string& address() const { return mAddress; }

  std::string errorPayload(unsigned eventCode, unsigned override_) const;
  std::string progressPayload(int pageCount, int pagePercent, int waitForComplete) const;
  const std::map<unsigned, Ink>& inkMap() const { return mInk; }

 protected:
  // For stand-ins that answer without a bus.
  VUZClient();

 private:
  // One method call with unsigned arguments and/or one string; the first
  // reply argument if it has `replyType`.
  bool call(const char* method, const unsigned* uargs, int nu, const std::string* text, int replyType,
            unsigned* ureply, std::string* sreply);

  DBusConnection* mConnection = nullptr;
  std::string mService, mObjectPath, mInterface;
  std::string mUser, mQueueName, mJobId, mJobName;
  unsigned mPrintheadTech = 0;
  std::map<unsigned, Ink> mInk;
  bool mUseBus = false;
  bool mConnected = false;
  bool mActivated = false;
  std::string mAddress;
  DialogSettings mSettings;
  std::string mMessage;
  bool mHasMessage = false;
};

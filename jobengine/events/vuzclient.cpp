/*
 * Talks over D-Bus to a service that shows dialogs, and hands back its tickets and answers. The
 * constructor settles the bus address, and without one connect does nothing. connect opens the
 * bus, checks whose it is and has it start the service; until both the connection and the
 * activation stand, the error and progress calls return 0. Every request to the service goes
 * through call, which blocks until a reply or the timeout. No lock is taken in these methods, so
 * threads sharing a client must take turns.
 */
#include "events/vuzclient.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cvn/bytereader.h"
#include "jelog.h"

namespace {

const char kSrc[] = "src/VUZClient.cpp";

// What an address file may hold, terminator included.
constexpr size_t kAddressFileMax = 150;
constexpr char kFilePrefix[] = ".vuz_";

// Blanks between </jobId> and <jobName>, and between </pageCount> and
// <waitForComplete>, as the service expects them.
const std::string kGap(26, ' ');

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// The uid a user name belongs to, or false.
bool uidOf(const std::string& user, uid_t& uid) {
  if (user.empty()) return false;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // getpwnam_r returns 0 with a null result for an unknown name, so both are tested. A record
  // larger than the buffer is an error and counts as unknown too.
  if (getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return false;
  uid = found->pw_uid;
  return true;
}

// The bus's socket must belong to a process of our own uid.
bool peerIsOwnUser(DBusConnection* connection) {
  int fd = -1;
  if (!dbus_connection_get_socket(connection, &fd) || fd < 0) return false;
  struct ucred cred;
  socklen_t len = sizeof cred;
  // The kernel supplies these credentials for a Unix socket, so the other side cannot state a uid
  // of its own choosing.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == geteuid();
}

}  // namespace

namespace vuz {

// Lets through only Unix socket addresses, the kind for which the peer check in connect can get a
// uid.
bool acceptableAddress(const std::string& address) {
  if (!startsWith(address, "unix:path=") && !startsWith(address, "unix:abstract=")) return false;
  // One address only: a list could name another transport after this one.
  return address.find(';') == std::string::npos;
}

std::string addressFromFile(const unsigned char* bytes, size_t size) {
  // At most 150 bytes count, and the last one is dropped as the terminator without being looked
  // at: 31 bytes give an address of 30 characters, 150 bytes one of 149.
  cvn::ByteReader in(bytes, size < kAddressFileMax ? size : kAddressFileMax);
  if (in.size() == 0) return std::string();
  const uint8_t* text = nullptr;
  if (!in.view(text, in.size() - 1)) return std::string();
  std::string address(reinterpret_cast<const char*>(text), in.size() - 1);
  // libdbus gets the address as a C string and would stop at an inner null byte, so the address
  // checked would not be the one opened.
  if (address.find('\0') != std::string::npos) return std::string();
  return acceptableAddress(address) ? address : std::string();
}

std::string readAddressFile(const std::string& dir, const std::string& user, unsigned uid) {
  // A slash in the name would lead the path out of dir.
  if (user.empty() || user.find('/') != std::string::npos) return std::string();
  const std::string path = dir + "/" + kFilePrefix + user;
  // O_NOFOLLOW refuses a symbolic link as the file itself, and O_NONBLOCK keeps the open from
  // hanging when the name belongs to a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string();
  std::string address;
  struct stat st;
  // Checked on the open descriptor, so the answer holds for the very file that is read even if the
  // name is replaced meanwhile. A file that its group or others may write is refused.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == uid && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    unsigned char buf[kAddressFileMax];
    size_t got = 0;
    while (got < sizeof buf) {
      const ssize_t n = read(fd, buf + got, sizeof buf - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    address = addressFromFile(buf, got);
  }
  close(fd);
  return address;
}

// Covers element text only. Quotes pass unchanged, so the result must not be put into an attribute
// value; the payloads below use only a number there.
std::string escapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace vuz

VUZClient::VUZClient() = default;

VUZClient::VUZClient(const std::string& user, const std::string& service, const std::string& objectPath,
                     const std::string& interfaceName, const std::string& queueName, const std::string& jobId,
                     const std::string& jobName, const DialogSettings& settings)
    : mService(service),
      mObjectPath(objectPath),
      mInterface(interfaceName),
      mUser(user),
      mQueueName(queueName),
      mJobId(jobId),
      mJobName(jobName),
      mSettings(settings) {
  // An acceptable address in the environment wins. A missing or refused one falls back to the
  // user's file, and that is read only when the process already runs under that user's uid.
  const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (env && vuz::acceptableAddress(env)) {
    mAddress = env;
  } else {
    uid_t uid;
    if (uidOf(user, uid) && uid == geteuid()) mAddress = vuz::readAddressFile(mSettings.addressDir, user, uid);
    if (mAddress.empty()) JETRACE("no session bus address for user %s", user.c_str());
  }
  mUseBus = !mAddress.empty();
}

VUZClient::~VUZClient() { disconnect(); }

// True means connected, not that the service runs: when activation fails the connection stays open
// with mActivated false. A further call then returns true at once and does not retry the
// activation; disconnect must come first.
bool VUZClient::connect() {
  if (!mUseBus || mConnected) return mConnected;
  // Other threads of the process may use libdbus too.
  dbus_threads_init_default();
  DBusError err;
  dbus_error_init(&err);
  // A private connection is ours to close; libdbus does not allow closing a shared one.
  DBusConnection* c = dbus_connection_open_private(mAddress.c_str(), &err);
  if (!c) {
    JEERROR("Unable to connect to dbus: %s", err.message ? err.message : "");
    dbus_error_free(&err);
    return false;
  }
  // With this flag set, libdbus would end the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  // The peer is checked before registering, so no bus message goes to a bus of another user. That
  // check leaves err unset, which is how the log line below tells the two failures apart.
  if (!peerIsOwnUser(c) || !dbus_bus_register(c, &err)) {
    JEERROR("Unable to connect to dbus: %s", dbus_error_is_set(&err) ? err.message : "bus of another user");
    dbus_error_free(&err);
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return false;
  }
  mConnection = c;
  mConnected = true;

  DBusMessage* m = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "StartServiceByName");
  const char* name = mService.c_str();
  dbus_uint32_t flags = 0;
  if (m && dbus_message_append_args(m, DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags, DBUS_TYPE_INVALID)) {
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(
        c, m, static_cast<int>(mSettings.replyTimeout.count()), &err);
    dbus_uint32_t result = 0;
    if (!reply) {
      JEERROR("activation error: %s", err.message ? err.message : "");
      dbus_error_free(&err);
    } else {
      if (dbus_message_get_args(reply, &err, DBUS_TYPE_UINT32, &result, DBUS_TYPE_INVALID)) {
        if (result == DBUS_START_REPLY_SUCCESS) {
          mActivated = true;
          JETRACE("activation successful");
          // Only a service that was just started gets this pause before its first call.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (result == DBUS_START_REPLY_ALREADY_RUNNING) {
          mActivated = true;
          JETRACE("already running");
        } else {
          JETRACE("activation reply is %d", static_cast<int>(result));
        }
      } else {
        JEERROR("activation error: %s", err.message ? err.message : "");
        dbus_error_free(&err);
      }
      dbus_message_unref(reply);
    }
  }
  if (m) dbus_message_unref(m);
  return mConnected;
}

// May be called repeatedly, and the destructor relies on it. The close must precede the unref,
// since libdbus requires a private connection to be closed before its last reference goes.
int VUZClient::disconnect() {
  if (mConnection) {
    dbus_connection_close(mConnection);
    dbus_connection_unref(mConnection);
    mConnection = nullptr;
  }
  mConnected = false;
  mActivated = false;
  return 1;
}

// Sends the nu numbers first and then the text, if there is one. The first value of the reply is
// stored only when its type is replyType; otherwise the result is false and the output keeps what
// the caller put there. The pointer matching replyType must not be null, the other one may be.
bool VUZClient::call(const char* method, const unsigned* uargs, int nu, const std::string* text, int replyType,
                     unsigned* ureply, std::string* sreply) {
  DBusMessage* m =
      dbus_message_new_method_call(mService.c_str(), mObjectPath.c_str(), mInterface.c_str(), method);
  if (!m) return false;
  bool ok = true;
  for (int i = 0; i < nu && ok; ++i) {
    dbus_uint32_t v = uargs[i];
    ok = dbus_message_append_args(m, DBUS_TYPE_UINT32, &v, DBUS_TYPE_INVALID);
  }
  if (ok && text) {
    // The payload must be valid UTF-8 for the bus; anything else is not sent.
    const char* s = text->c_str();
    ok = dbus_validate_utf8(s, nullptr) && dbus_message_append_args(m, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID);
  }
  // dismiss, query, deleteTicket and getSimpleMessage do not test the connection themselves;
  // without one they end here.
  if (!ok || !mConnection) {
    dbus_message_unref(m);
    return false;
  }
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply =
      dbus_connection_send_with_reply_and_block(mConnection, m, static_cast<int>(mSettings.replyTimeout.count()), &err);
  dbus_message_unref(m);
  if (!reply) {
    JEERROR("%s: no reply: %s", method, err.message ? err.message : "");
    dbus_error_free(&err);
    return false;
  }
  JETRACE("received reply");
  bool got = false;
  DBusMessageIter it;
  if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == replyType) {
    if (replyType == DBUS_TYPE_UINT32) {
      dbus_uint32_t v;
      dbus_message_iter_get_basic(&it, &v);
      *ureply = v;
    } else {
      // The string belongs to the reply, so it has to be copied before the reply is released.
      const char* s = nullptr;
      dbus_message_iter_get_basic(&it, &s);
      *sreply = s ? s : "";
    }
    got = true;
  }
  dbus_message_unref(reply);
  return got;
}

unsigned VUZClient::show(unsigned dialogType, const std::string& payload) {
  // Stays 0 when the call fails, so 0 serves as "no ticket"; showError and showProgress return the
  // same when not connected.
  unsigned r = 0;
  call("show", &dialogType, 1, &payload, DBUS_TYPE_UINT32, &r, nullptr);
  JETRACE("returning result=%d", static_cast<int>(r));
  return r;
}

unsigned VUZClient::update(unsigned ticket, const std::string& payload) {
  unsigned r = 0;
  call("update", &ticket, 1, &payload, DBUS_TYPE_UINT32, &r, nullptr);
  JETRACE("returning result=%d", static_cast<int>(r));
  return r;
}

unsigned VUZClient::dismiss(unsigned ticket) {
  unsigned r = 0;
  call("dismiss", &ticket, 1, nullptr, DBUS_TYPE_UINT32, &r, nullptr);
  JETRACE("returning result=%d", static_cast<int>(r));
  return r;
}

unsigned VUZClient::query(unsigned ticket) {
  // Ticket 0 stands for a dialog that never opened and is answered with 1 without using the bus. A
  // query that fails on the bus gives 0 instead.
  if (ticket == 0) return 1;
  unsigned r = 0;
  call("query", &ticket, 1, nullptr, DBUS_TYPE_UINT32, &r, nullptr);
  JETRACE("returning result=%d", static_cast<int>(r));
  return r;
}

unsigned VUZClient::deleteTicket(unsigned ticket) {
  unsigned r = 0;
  call("deleteTicket", &ticket, 1, nullptr, DBUS_TYPE_UINT32, &r, nullptr);
  JETRACE("returning result=%d", static_cast<int>(r));
  return r;
}

// The pointer leads into mMessage and holds only until the next call or the client's end. Null
// means that no text came back; an empty text from the service is returned as an empty string.
const char* VUZClient::getSimpleMessage(unsigned eventCode) {
  std::string text;
  mHasMessage = call("getSimpleMessage", &eventCode, 1, nullptr, DBUS_TYPE_STRING, nullptr, &text);
  mMessage = text;
  JETRACE("returning result=%s", mHasMessage ? mMessage.c_str() : "NULL");
  return mHasMessage ? mMessage.c_str() : nullptr;
}

// The event code goes out in decimal, so 0x3F9207 becomes 4166151, while the progress payload
// carries its dialogId as the fixed text 0x200.
std::string VUZClient::errorPayload(unsigned eventCode, unsigned override_) const {
  return "<message><dialogId>" + std::to_string(eventCode) + "</dialogId><queueName>" + vuz::escapeXml(mQueueName) +
         "</queueName><jobId>" + vuz::escapeXml(mJobId) + "</jobId><override>" + std::to_string(override_) +
         "</override></message>";
}

std::string VUZClient::progressPayload(int pageCount, int pagePercent, int waitForComplete) const {
  std::string s = "<message><dialogId>0x200</dialogId><queueName>" + vuz::escapeXml(mQueueName) +
                  "</queueName><jobId>" + vuz::escapeXml(mJobId) + "</jobId>" + kGap + "<jobName>" +
                  vuz::escapeXml(mJobName) + "</jobName><pagePercent>" + std::to_string(pagePercent) +
                  "</pagePercent><pageCount>" + std::to_string(pageCount) + "</pageCount>" + kGap +
                  "<waitForComplete>" + std::to_string(waitForComplete) + "</waitForComplete><printheadTech>" +
                  std::to_string(mPrintheadTech) + "</printheadTech><inkLevels>";
  // One cartridge element per stored entry, with the map's key as cartUID. With no entries the
  // inkLevels element is still sent, empty.
  for (const auto& e : mInk) {
    s += "<cartridge Id=\"" + std::to_string(e.second.cartType) + "\"><cartUID>" + std::to_string(e.first) +
         "</cartUID><inkPercent>" + std::to_string(e.second.level) + "</inkPercent></cartridge>";
  }
  s += "</inkLevels></message>";
  return s;
}

unsigned VUZClient::showError(unsigned eventCode, unsigned override_) {
  if (!mConnected || !mActivated) return 0;
  const std::string msg = errorPayload(eventCode, override_);
  JETRACE("msg = %s", msg.c_str());
  return show(VUZ_DIALOG_ERROR, msg);
}

// The ticket is passed on unchecked, so callers must hold one that showError returned; 0 here
// means not connected or no valid reply.
unsigned VUZClient::updateError(unsigned ticket, unsigned eventCode, unsigned override_) {
  if (!mConnected || !mActivated) return 0;
  return update(ticket, errorPayload(eventCode, override_));
}

unsigned VUZClient::showProgress(int pageCount, int pagePercent, int waitForComplete) {
  if (!mConnected || !mActivated) return 0;
  const std::string msg = progressPayload(pageCount, pagePercent, waitForComplete);
  JETRACE("msg = %s", msg.c_str());
  return show(VUZ_DIALOG_PROGRESS, msg);
}

// Sends the complete payload again, ink levels included, so levels stored since the last call
// reach the dialog with it.
unsigned VUZClient::updateProgress(unsigned ticket, int pageCount, int pagePercent, int waitForComplete) {
  if (!mConnected || !mActivated) return 0;
  return update(ticket, progressPayload(pageCount, pagePercent, waitForComplete));
}

// Only stores the values; they go out with the next progress payload. A second call for the same
// printheadId replaces its entry, and mPrintheadTech is a single value for the whole message, so
// the last call decides it.
void VUZClient::syncInkLevels(unsigned tech, unsigned cartType, unsigned printheadId, unsigned level) {
  mPrintheadTech = tech;
  mInk[printheadId] = Ink{tech, cartType, level};
}

// mPrintheadTech keeps its last value, so later payloads still carry it.
void VUZClient::clearInkLevels() { mInk.clear(); }

// vuzservice: a stand-in for the desktop dialog service on a private test
// bus. It owns the service name, answers the six methods with scripted
// values and appends every call to a record file, one line each:
//   show <type> <payload>     update <ticket> <payload>    dismiss <ticket>
//   query <ticket>            deleteTicket <ticket>        getSimpleMessage <code>
// (newlines in a payload written as \n).
//
//   vuzservice --address ADDR --record FILE [--name NAME] [--first-ticket N]
//              [--query-status N] [--message TEXT] [--silent]
// Without --address it uses DBUS_STARTER_ADDRESS (bus activation) or
// DBUS_SESSION_BUS_ADDRESS. --silent takes calls and never answers them.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Options {
  std::string address, record, name = "quorvalts.apps.umframework.DBusProxyLegacy", message = "Out of paper";
  // ticket is the next number that show answers, and it counts up during the run.
  unsigned ticket = 1, queryStatus = 1;
  bool silent = false;
};

std::string escape(const char* s) {
  std::string out;
  // A null pointer gives an empty text. Only line ends are changed, which keeps each call on one
  // line of the record; a backslash passes as it is.
  for (; s && *s; ++s) {
    if (*s == '\n') out += "\\n";
    else out.push_back(*s);
  }
  return out;
}

void record(const Options& o, const std::string& line) {
  // Opened and closed for each line, so the line is in the file before the reply goes out and a
  // caller can read it as soon as its call returns.
  std::ofstream out(o.record, std::ios::app);
  out << line << "\n";
}

void replyUnsigned(DBusConnection* c, DBusMessage* m, unsigned v) {
  DBusMessage* r = dbus_message_new_method_return(m);
  dbus_uint32_t u = v;
  dbus_message_append_args(r, DBUS_TYPE_UINT32, &u, DBUS_TYPE_INVALID);
  dbus_connection_send(c, r, nullptr);
  // The connection holds its own reference to a message it has still to send, so ours can go.
  dbus_message_unref(r);
}

// Goes by the method name alone; path and interface are not looked at. Unknown methods and
// arguments of the wrong type get neither a record nor a reply. The options are not const because
// show uses up a ticket.
void handle(DBusConnection* c, DBusMessage* m, Options& o) {
  const char* method = dbus_message_get_member(m);
  DBusError err;
  dbus_error_init(&err);
  dbus_uint32_t u = 0;
  const char* text = nullptr;
  const std::string name = method ? method : "";
  if (name == "show" || name == "update") {
    if (!dbus_message_get_args(m, &err, DBUS_TYPE_UINT32, &u, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
      dbus_error_free(&err);
      return;
    }
    // text belongs to the message, which main releases only after this function returns.
    record(o, name + " " + std::to_string(u) + " " + escape(text));
  } else if (name == "dismiss" || name == "query" || name == "deleteTicket" || name == "getSimpleMessage") {
    if (!dbus_message_get_args(m, &err, DBUS_TYPE_UINT32, &u, DBUS_TYPE_INVALID)) {
      dbus_error_free(&err);
      return;
    }
    record(o, name + " " + std::to_string(u));
  } else {
    return;
  }
  // Stands after the recording, so calls that get no answer are still written down.
  if (o.silent) return;
  // Answers first and counts afterwards: --first-ticket 5 gives 5, then 6.
  if (name == "show") replyUnsigned(c, m, o.ticket++);
  else if (name == "query") replyUnsigned(c, m, o.queryStatus);
  else if (name == "getSimpleMessage") {
    DBusMessage* r = dbus_message_new_method_return(m);
    const char* s = o.message.c_str();
    dbus_message_append_args(r, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID);
    dbus_connection_send(c, r, nullptr);
    dbus_message_unref(r);
  } else {
    replyUnsigned(c, m, 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    // Handled before the check for a value, because it takes none.
    if (a == "--silent") {
      o.silent = true;
      continue;
    }
    // Comes before the names are compared, so an unknown option at the very end is reported as one
    // without a value.
    if (!v) {
      std::fprintf(stderr, "vuzservice: %s needs a value\n", a.c_str());
      return 2;
    }
    ++i;
    if (a == "--address") o.address = v;
    else if (a == "--record") o.record = v;
    else if (a == "--name") o.name = v;
    else if (a == "--first-ticket") o.ticket = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    else if (a == "--query-status") o.queryStatus = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    else if (a == "--message") o.message = v;
    else {
      std::fprintf(stderr, "vuzservice: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (o.address.empty()) {
    const char* env = std::getenv("DBUS_STARTER_ADDRESS");
    if (!env) env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (env) o.address = env;
  }
  if (o.address.empty() || o.record.empty()) {
    std::fprintf(stderr, "vuzservice: --address and --record are needed\n");
    return 2;
  }
  DBusError err;
  dbus_error_init(&err);
  // A private connection is not registered with the bus by itself, and it has to be closed before
  // its last reference goes. Registering must come before the request for a name.
  DBusConnection* c = dbus_connection_open_private(o.address.c_str(), &err);
  if (!c || !dbus_bus_register(c, &err)) {
    std::fprintf(stderr, "vuzservice: %s\n", err.message ? err.message : "no bus");
    dbus_error_free(&err);
    if (c) {
      dbus_connection_close(c);
      dbus_connection_unref(c);
    }
    return 1;
  }
  // Without queueing, a name that is already taken ends the program at once, where it would
  // otherwise wait behind the owner.
  if (dbus_bus_request_name(c, o.name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "vuzservice: cannot own %s\n", o.name.c_str());
    return 1;
  }
  // Written only once the name is owned, so a reader who finds this line can start calling.
  record(o, "ready");
  // Blocks until there is something to read and ends when the connection is lost. One read can
  // bring several messages, so the inner loop empties the queue before the next wait.
  while (dbus_connection_read_write(c, -1)) {
    while (DBusMessage* m = dbus_connection_pop_message(c)) {
      // Other traffic, such as the bus's signal about the acquired name, is dropped.
      if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) handle(c, m, o);
      dbus_message_unref(m);
    }
  }
  dbus_connection_close(c);
  dbus_connection_unref(c);
  return 0;
}

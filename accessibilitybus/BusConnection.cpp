/*
 * Each question to a bus is one blocking libdbus call, with the time left until the caller's
 * deadline as its limit, and libdbus errors are boiled down to a Step. Open has to come before
 * Ask, since it makes the connection and its Hello goes through Ask too. The socket number is kept
 * in an atomic, so Cut can work from another thread while Ask blocks. UnixSocket stands apart from
 * the connection and only turns an address into a form that can be compared with a socket's peer.
 */
#include "accessibilitybus/BusConnection.h"

#include <cstddef>
#include <cstring>

namespace accessibilitybus {

namespace {

// libdbus measures its limit in whole milliseconds, rounded either way.
constexpr std::chrono::milliseconds Leeway{5};

} // namespace

BusConnection::BusConnection() {
    // Connections are opened on more than one thread.
    dbus_threads_init_default();
}

BusConnection::~BusConnection() {
    if (conn_) {
        // libdbus requires a private connection to be closed before its last reference is dropped.
        dbus_connection_close(conn_);
        dbus_connection_unref(conn_);
    }
}

Step BusConnection::Open(const std::string& address, Clock::time_point deadline) {
    DBusError error;
    dbus_error_init(&error);
    conn_ = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (!conn_) {
        return Step::Refused;
    }
    dbus_connection_set_exit_on_disconnect(conn_, FALSE);
    int fd = -1;
    if (dbus_connection_get_socket(conn_, &fd)) {
        // Set before Hello is sent, so that Cut can already end a wait for its answer; until then
        // Cut does nothing.
        fd_ = fd;
    }
    return Ask("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello",
               deadline, nullptr);
}

Step BusConnection::Ask(const char* destination, const char* path, const char* interface,
                        const char* member, Clock::time_point deadline, std::string* reply) {
    // Rounded up, so 0.3 ms left still asks with a limit of 1 ms; a spent deadline returns Timeout
    // with nothing sent.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return Step::Timeout;
    }
    DBusMessage* call = dbus_message_new_method_call(destination, path, interface, member);
    if (!call) {
        return Step::Refused;
    }
    dbus_message_set_auto_start(call, FALSE);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* answer =
        dbus_connection_send_with_reply_and_block(conn_, call, static_cast<int>(left), &error);
    dbus_message_unref(call);
    Step step = Step::Done;
    if (!answer) {
        // libdbus says DBUS_ERROR_NO_REPLY both for its own limit and for a
        // bus that reports the callee gone; only the first is silence.
        const bool timedOut =
            dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) && Clock::now() + Leeway >= deadline;
        // With NO_REPLY and 3 ms left this is Timeout; with 40 ms left it is Denied if the
        // connection still stands, else Refused.
        step = timedOut                                  ? Step::Timeout
               : dbus_connection_get_is_connected(conn_) ? Step::Denied
                                                         : Step::Refused;
    } else if (reply) {
        const char* text = nullptr;
        // The string belongs to the message, so it is copied before the unref below.
        if (dbus_message_get_args(answer, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
            *reply = text;
        } else {
            step = Step::Denied;
        }
    }
    dbus_error_free(&error);
    if (answer) {
        dbus_message_unref(answer);
    }
    return step;
}

void BusConnection::Cut() const {
    const int fd = fd_;
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

bool UnixSocket(const std::string& address, sockaddr_un& where, socklen_t& size) {
    DBusAddressEntry** entries = nullptr;
    int count = 0;
    DBusError error;
    dbus_error_init(&error);
    if (!dbus_parse_address(address.c_str(), &entries, &count, &error)) {
        dbus_error_free(&error);
        return false;
    }
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        if (std::strcmp(dbus_address_entry_get_method(entries[i]), "unix") != 0) {
            continue;
        }
        const char* path = dbus_address_entry_get_value(entries[i], "path");
        const char* name = dbus_address_entry_get_value(entries[i], "abstract");
        const bool abstract = path == nullptr;
        const char* value = abstract ? name : path;
        // The spare byte holds a path's end mark or an abstract name's leading zero; an entry too
        // long is passed over for the next.
        if (value == nullptr || std::strlen(value) + 1 >= sizeof where.sun_path) {
            continue;
        }
        const std::size_t length = std::strlen(value);
        where = {};
        where.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte and has no end mark.
        const std::size_t at = abstract ? 1 : 0;
        std::memcpy(where.sun_path + at, value, length);
        // With a two-byte family, "/tmp/b" gives 2 + 0 + 6 + 1 = 9 as a path and 2 + 1 + 6 + 0 = 9
        // as an abstract name.
        size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + length +
                                      (abstract ? 0 : 1));
        found = true;
    }
    dbus_address_entries_free(entries);
    return found;
}

} // namespace accessibilitybus

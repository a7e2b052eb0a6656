#pragma once
// A private libdbus connection to one bus, asked with deadlines: the
// toolkit's own connections (QDBusConnection) wait without a limit for a bus
// that has stopped answering, so the program asks on connections of its own
// first.

#include <dbus/dbus.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <string>

namespace accessibilitybus {

using Clock = std::chrono::steady_clock;

// What a step of the conversation came to: done, answered with an error,
// failed at once, or no answer in time.
enum class Step { Done, Denied, Refused, Timeout };

// Closed when done with. Its calls wait up to the deadline each is given
// once the bus has taken the call; until the login is answered libdbus waits
// without a limit to send it (and connect() can block too), so a caller that
// cannot wait for ever asks from a thread or a process it can leave behind,
// and Cut ends such a wait from outside.
class BusConnection {
public:
    BusConnection();
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    // Connects (dbus_connection_open_private, which may block: a daemon that
    // accepts no more fills its backlog, and connect() then waits) and says
    // Hello to the bus. Not dbus_bus_register: that waits up to 25 s.
    Step Open(const std::string& address, Clock::time_point deadline);

    // Calls a method without arguments, never starting a service for it
    // (dbus_message_set_auto_start), and reads the string it answers into
    // reply (when given).
    Step Ask(const char* destination, const char* path, const char* interface, const char* member,
             Clock::time_point deadline, std::string* reply);

    bool Opened() const { return conn_ != nullptr; }

    // The connection's own socket, or -1; safe from any thread.
    int Fd() const { return fd_; }

    // Ends, from any thread, a wait on the bus: the socket stays open (its
    // number cannot be reused under libdbus) but reads and writes fail.
    void Cut() const;

private:
    DBusConnection* conn_ = nullptr;
    std::atomic<int> fd_{-1};
};

// The first unix transport of a D-Bus address list (dbus_parse_address), as
// a socket address; false when it names none.
bool UnixSocket(const std::string& address, sockaddr_un& where, socklen_t& size);

} // namespace accessibilitybus

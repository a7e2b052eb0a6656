#include "app/AccessibilityBus.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <dbus/dbus.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// What a step of the conversation came to: done, answered with an error,
// failed at once, or no answer in time.
enum class Step { Done, Denied, Refused, Timeout };

// A private connection to one bus, closed when done with. Its calls wait up
// to the deadline each is given once the bus has taken the call; until the
// login is answered libdbus waits without a limit to send it (and connect()
// can block too). So it is used on a thread that can be left behind, and Cut
// ends such a wait from outside.
class Connection {
public:
    Connection() {
        // Connections are opened on more than one thread.
        dbus_threads_init_default();
    }
    ~Connection() {
        if (conn_) {
            dbus_connection_close(conn_);
            dbus_connection_unref(conn_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects (which may block: a daemon that accepts no more fills its
    // backlog, and connect() then waits) and says hello to the bus. Not
    // dbus_bus_register: that waits up to 25 s.
    Step Open(const std::string& address, Clock::time_point deadline) {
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
            fd_ = fd;
        }
        return Ask("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello",
                   deadline, nullptr);
    }

    // Calls a method without arguments, never starting a service for it,
    // and reads the string it answers into reply (when given).
    Step Ask(const char* destination, const char* path, const char* interface, const char* member,
             Clock::time_point deadline, std::string* reply) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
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
            // libdbus says NoReply both for its own limit and for a bus that
            // reports the callee gone; only the first is silence.
            const bool timedOut = dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) &&
                                  Clock::now() + Leeway >= deadline;
            step = timedOut                                  ? Step::Timeout
                   : dbus_connection_get_is_connected(conn_) ? Step::Denied
                                                             : Step::Refused;
        } else if (reply) {
            const char* text = nullptr;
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

    bool Opened() const { return conn_ != nullptr; }

    // The connection's own socket, or -1; safe from any thread.
    int Fd() const { return fd_; }

    // Ends, from any thread, a wait on the bus: the socket stays open (its
    // number cannot be reused under libdbus) but reads and writes fail.
    void Cut() const {
        const int fd = fd_;
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }

private:
    // libdbus measures its limit in whole milliseconds, rounded either way.
    static constexpr std::chrono::milliseconds Leeway{5};

    DBusConnection* conn_ = nullptr;
    std::atomic<int> fd_{-1};
};

// The first unix transport of a D-Bus address list, as a socket address.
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
        if (value == nullptr || std::strlen(value) + 1 >= sizeof where.sun_path) {
            continue;
        }
        const std::size_t length = std::strlen(value);
        where = {};
        where.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte and has no end mark.
        const std::size_t at = abstract ? 1 : 0;
        std::memcpy(where.sun_path + at, value, length);
        size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + length +
                                      (abstract ? 0 : 1));
        found = true;
    }
    dbus_address_entries_free(entries);
    return found;
}

struct Answer {
    Step step = Step::Refused;
    std::string text;
};

// Runs ask on a thread of its own and waits for it until deadline. Past the
// deadline the thread is left to finish alone (it shares what it touches);
// the caller may cut its connection. It is given a little longer than the
// deadline, so that any answer seen in time is the bus's own.
template <typename Ask> Answer InTime(Clock::time_point deadline, Ask ask) {
    std::promise<Answer> promise;
    std::future<Answer> answer = promise.get_future();
    try {
        std::thread([promise = std::move(promise), ask = std::move(ask),
                     until = deadline + std::chrono::milliseconds(100)]() mutable {
            promise.set_value(ask(until));
        }).detach();
    } catch (const std::system_error&) {
        return {}; // no thread to ask with: as if there were no bus
    }
    if (answer.wait_until(deadline) != std::future_status::ready) {
        return {Step::Timeout, {}};
    }
    return answer.get();
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where libdbus finds the session bus when the environment names none.
std::string SessionBusAddress() {
    std::string address = Environment("DBUS_SESSION_BUS_ADDRESS");
    if (address.empty()) {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        struct stat info = {};
        if (!runtime.empty() && ::stat((runtime + "/bus").c_str(), &info) == 0 &&
            S_ISSOCK(info.st_mode)) {
            address = "unix:path=" + runtime + "/bus";
        }
    }
    return address;
}

BusState Of(Step step) {
    return step == Step::Done      ? BusState::Answered
           : step == Step::Timeout ? BusState::Silent
                                   : BusState::Absent;
}

// When the main thread last came round its event loop (steady nanoseconds).
std::atomic<std::int64_t> lastRound{0};

// How often the main thread marks its round, how long it may then stay away
// in a wait before the bus is asked, and how long the bus has to answer.
constexpr std::chrono::milliseconds Round(100);
constexpr std::chrono::milliseconds Held(300);
constexpr std::chrono::milliseconds Limit(250);
// The most processor time the main thread may use while the bus keeps
// silent and still count as held: a thread that waits for an answer uses
// none, one that works between short waits uses far more.
constexpr std::chrono::nanoseconds Idle = std::chrono::milliseconds(1);

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Whether thread tid of this process waits on a file or a lock: where the
// main thread waits for the answer to a question on the bus (on the bus's
// socket, or for the toolkit's D-Bus thread). A run computing, or sleeping
// its half second, waits on neither.
bool Waiting(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(file >> number)) {
        return false;
    }
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
    return number == SYS_ppoll || number == SYS_futex;
}

// This process's sockets connected to the bus at where, but except.
std::vector<int> SocketsTo(const sockaddr_un& where, socklen_t size, int except) {
    std::vector<int> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return found;
    }
    const std::size_t name = size - offsetof(sockaddr_un, sun_path);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == except || fd == ::dirfd(dir)) {
            continue;
        }
        sockaddr_un peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sun_family != AF_UNIX) {
            continue;
        }
        const bool same =
            where.sun_path[0] != '\0'
                ? std::strncmp(peer.sun_path, where.sun_path, sizeof peer.sun_path) == 0
                : length == size && std::memcmp(peer.sun_path, where.sun_path, name) == 0;
        if (same) {
            found.push_back(static_cast<int>(fd));
        }
    }
    ::closedir(dir);
    return found;
}

// Processor time a thread has used (from its clock), or -1.
std::int64_t Used(clockid_t clock) {
    timespec used{};
    if (::clock_gettime(clock, &used) != 0) {
        return -1;
    }
    return std::int64_t{used.tv_sec} * 1'000'000'000 + used.tv_nsec;
}

// The main thread, as the watch looks at it from its own.
struct MainThread {
    pid_t tid;
    clockid_t clock; // its processor time
};

void Watch(const std::string& address, MainThread mainThread) {
    sockaddr_un where{};
    socklen_t size = 0;
    if (!UnixSocket(address, where, size)) {
        return;
    }
    // Kept between questions, made and greeted by the first one.
    std::shared_ptr<Connection> connection;
    for (;;) {
        std::this_thread::sleep_for(Round);
        const std::int64_t round = lastRound.load();
        if (Now() - round < std::chrono::nanoseconds(Held).count() || !Waiting(mainThread.tid)) {
            continue;
        }
        const std::int64_t used = Used(mainThread.clock);
        const Clock::time_point deadline = Clock::now() + Limit;
        if (!connection) {
            connection = std::make_shared<Connection>();
        }
        const Step step =
            InTime(deadline, [connection, address](Clock::time_point until) {
                Step s = connection->Opened() ? Step::Done : connection->Open(address, until);
                if (s == Step::Done) {
                    // Through the bus to the registry the bridge asks.
                    s = connection->Ask("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                        "org.freedesktop.DBus.Peer", "Ping", until, nullptr);
                }
                return Answer{s, {}};
            }).step;
        if (step == Step::Refused) {
            connection.reset();
        }
        if (step != Step::Timeout) {
            continue;
        }
        const std::vector<int> sockets = SocketsTo(where, size, connection->Fd());
        // The question left waiting ends too; the next round asks afresh.
        connection->Cut();
        connection.reset();
        // Held means held all through the bus's silence: a main thread that
        // came round or worked meanwhile was only passing through a wait (a
        // lock another thread held a moment, on a loaded machine), and the
        // bus's silence is not what keeps it.
        const std::int64_t usedSince = Used(mainThread.clock) - used;
        const bool held = lastRound.load() == round && Waiting(mainThread.tid) && used >= 0 &&
                          usedSince >= 0 && usedSince < Idle.count();
        if (!held || sockets.empty()) {
            continue;
        }
        // The bridge's waits end at once, with an error, and it asks no more.
        for (const int fd : sockets) {
            ::shutdown(fd, SHUT_RDWR);
        }
        std::fprintf(stderr,
                     "pwbatch: assistive technologies such as screen readers no longer reach this "
                     "window: the accessibility bus (%s) stopped answering\n",
                     address.c_str());
        return;
    }
}

} // namespace

BusProbe ProbeAccessibilityBus(std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    BusProbe probe;
    // Named outright, the toolkit connects to it and to nothing else.
    probe.address = Environment("AT_SPI_BUS_ADDRESS");
    if (probe.address.empty()) {
        const std::string session = SessionBusAddress();
        if (session.empty()) {
            return probe;
        }
        const auto connection = std::make_shared<Connection>();
        const Answer answer = InTime(deadline, [connection, session](Clock::time_point until) {
            Answer a;
            a.step = connection->Open(session, until);
            if (a.step == Step::Done) {
                // Not started for us: the toolkit would not start it either.
                a.step = connection->Ask("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                         "GetAddress", until, &a.text);
            }
            return a;
        });
        // A question left waiting ends now rather than when the bus wakes.
        connection->Cut();
        if (answer.step != Step::Done) {
            probe.state = Of(answer.step);
            probe.address = session;
            probe.bus = "session bus";
            return probe;
        }
        probe.address = answer.text;
        if (probe.address.empty()) {
            return probe;
        }
    }
    const auto connection = std::make_shared<Connection>();
    const Answer answer =
        InTime(deadline, [connection, address = probe.address](Clock::time_point until) {
            return Answer{connection->Open(address, until), {}};
        });
    connection->Cut();
    probe.state = Of(answer.step);
    return probe;
}

BusProbe GuardAccessibilityBus(std::chrono::milliseconds limit) {
    const BusProbe probe = ProbeAccessibilityBus(limit);
    if (probe.state != BusState::Silent) {
        return probe;
    }
    // The toolkit looks for the accessibility bus through the session bus
    // (and on X11 through a property of the screen, but only once the session
    // bus answers), or goes straight to the one named here. An address no
    // transport understands fails at once.
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    std::fprintf(stderr,
                 "pwbatch: assistive technologies such as screen readers will not reach this "
                 "window: the %s (%s) did not answer within %lld ms\n",
                 probe.bus, probe.address.c_str(), static_cast<long long>(limit.count()));
    return probe;
}

void WatchAccessibilityBus(const BusProbe& probe) {
    if (probe.state != BusState::Answered) {
        return;
    }
    MainThread mainThread{static_cast<pid_t>(::syscall(SYS_gettid)), CLOCK_THREAD_CPUTIME_ID};
    if (::pthread_getcpuclockid(::pthread_self(), &mainThread.clock) != 0) {
        return; // without its clock a working thread could pass for a held one
    }
    lastRound = Now();
    auto* round = new QTimer(QCoreApplication::instance());
    QObject::connect(round, &QTimer::timeout, [] { lastRound = Now(); });
    round->start(Round);
    // Left to run until the program ends: it holds nothing but its connection.
    std::thread(Watch, probe.address, mainThread).detach();
}

} // namespace app

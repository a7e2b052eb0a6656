#include "accessibilitybus/BusWatch.h"

#include "accessibilitybus/BusConnection.h"
#include "accessibilitybus/LoopAbsence.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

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

namespace accessibilitybus {

namespace {

// How long the main thread may be away from its loop before the watch
// looks, how often it looks again while the thread stays away, and how long
// the bus has to answer: a bridge held by a silent bus is let go about a
// third of a second after its wait began.
constexpr std::chrono::milliseconds Held(50);
constexpr std::chrono::milliseconds Round(100);
constexpr std::chrono::milliseconds Limit(250);
// The most processor time the main thread may use while the bus keeps
// silent and still count as held: a thread that waits for an answer uses
// none, one that works between short waits uses far more.
constexpr std::chrono::nanoseconds Idle = std::chrono::milliseconds(1);

// Asks the accessibility registry (org.a11y.atspi.Registry, which the bridge
// asks) for a Ping on a thread of its own and waits for it until deadline.
// Past the deadline the thread is left to finish alone (it shares the
// connection); the caller cuts the connection, which ends its wait.
Step PingInTime(const std::shared_ptr<BusConnection>& connection, const std::string& address,
                Clock::time_point deadline) {
    std::promise<Step> promise;
    std::future<Step> answer = promise.get_future();
    try {
        std::thread([promise = std::move(promise), connection, address,
                     until = deadline + std::chrono::milliseconds(100)]() mutable {
            Step step = connection->Opened() ? Step::Done : connection->Open(address, until);
            if (step == Step::Done) {
                step = connection->Ask("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                       "org.freedesktop.DBus.Peer", "Ping", until, nullptr);
            }
            promise.set_value(step);
        }).detach();
    } catch (const std::system_error&) {
        return Step::Refused; // no thread to ask with: as if the bus refused
    }
    if (answer.wait_until(deadline) != std::future_status::ready) {
        return Step::Timeout;
    }
    return answer.get();
}

// Whether thread tid of this process waits on a file or a lock: where the
// main thread waits for the answer to a question on the bus (on the bus's
// socket, or for QDBusConnection's own thread). A run computing, or sleeping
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

void Watch(const std::string& address, MainThread mainThread, const LoopAbsence& absence) {
    sockaddr_un where{};
    socklen_t size = 0;
    if (!UnixSocket(address, where, size)) {
        return;
    }
    // Kept between questions, made and greeted by the first one.
    std::shared_ptr<BusConnection> connection;
    while (absence.WaitAway()) {
        if (!absence.Away() || !Waiting(mainThread.tid)) {
            continue;
        }
        const std::uint64_t turns = absence.Turns();
        const std::int64_t used = Used(mainThread.clock);
        if (!connection) {
            connection = std::make_shared<BusConnection>();
        }
        const Step step = PingInTime(connection, address, Clock::now() + Limit);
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
        const bool held = absence.Turns() == turns && absence.Away() && Waiting(mainThread.tid) &&
                          used >= 0 && usedSince >= 0 && usedSince < Idle.count();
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

void WatchAccessibilityBus(const BusProbe& probe) {
    if (probe.state != BusState::Answered) {
        return;
    }
    MainThread mainThread{static_cast<pid_t>(::syscall(SYS_gettid)), CLOCK_THREAD_CPUTIME_ID};
    if (::pthread_getcpuclockid(::pthread_self(), &mainThread.clock) != 0) {
        return; // without its clock a working thread could pass for a held one
    }
    const LoopAbsence* absence = LoopAbsence::OfMainThread(Held, Round);
    if (!absence) {
        return;
    }
    // Left to run until the program ends: it holds nothing but its connection.
    std::thread(Watch, probe.address, mainThread, std::cref(*absence)).detach();
}

} // namespace accessibilitybus

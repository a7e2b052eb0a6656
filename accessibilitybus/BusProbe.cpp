#include "accessibilitybus/BusProbe.h"

#include "accessibilitybus/BusConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace accessibilitybus {

namespace {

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

// What the asking process tells, a line each: the accessibility bus's
// address once the session bus has given it ('a'), then how the last
// question ended ('s' and the Step's number).
void Tell(int out, char what, std::string_view text) {
    std::string line(1, what);
    line.append(text).push_back('\n');
    for (std::size_t at = 0; at < line.size();) {
        const ssize_t n = ::write(out, line.data() + at, line.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        at += static_cast<std::size_t>(n);
    }
}

void TellStep(int out, Step step) {
    Tell(out, 's', std::string(1, static_cast<char>('0' + static_cast<int>(step))));
}

// The questions, in the asking process. Its calls have a little longer than
// the deadline, so that any answer seen in time is the bus's own.
void Converse(int out, const std::string& named, const std::string& session,
              Clock::time_point deadline) {
    const Clock::time_point until = deadline + std::chrono::milliseconds(100);
    std::string address = named;
    if (address.empty()) {
        BusConnection connection;
        Step step = connection.Open(session, until);
        if (step == Step::Done) {
            // Not started for us: QSpiAccessibleBridge would not start it either.
            step = connection.Ask("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  until, &address);
        }
        if (step != Step::Done) {
            TellStep(out, step);
            return;
        }
        Tell(out, 'a', address);
        if (address.empty()) {
            return;
        }
    }
    BusConnection connection;
    TellStep(out, connection.Open(address, until));
}

} // namespace

BusProbe ProbeAccessibilityBus(std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    BusProbe probe;
    // Named outright, QSpiAccessibleBridge connects to it and to nothing else.
    const std::string named = Environment("AT_SPI_BUS_ADDRESS");
    const std::string session = named.empty() ? SessionBusAddress() : std::string();
    if (named.empty() && session.empty()) {
        return probe;
    }
    probe.address = named.empty() ? session : named;
    probe.bus = named.empty() ? "session bus" : "accessibility bus";

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return probe; // nothing to ask with: as if there were no bus
    }
    const pid_t asker = ::fork();
    if (asker == 0) {
        ::close(pipe[0]);
        Converse(pipe[1], named, session, deadline);
        ::_exit(0);
    }
    ::close(pipe[1]);
    if (asker < 0) {
        ::close(pipe[0]);
        return probe;
    }

    std::string told;
    bool ended = false;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{pipe[0], POLLIN, 0};
        const int polled = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break; // the deadline: silence
        }
        char chunk[512];
        const ssize_t n = ::read(pipe[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ended = true;
            break;
        }
        told.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    if (!ended) {
        ::kill(asker, SIGKILL);
    }
    while (::waitpid(asker, nullptr, 0) < 0 && errno == EINTR) {
    }

    // Read what was told, a whole line at a time; an answer cut off at the
    // deadline counts as none.
    probe.state = ended ? BusState::Absent : BusState::Silent;
    for (std::size_t at = 0, end; (end = told.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string_view line(told.data() + at, end - at);
        if (line.empty()) {
            continue;
        }
        if (line.front() == 'a') {
            probe.address = line.substr(1);
            probe.bus = "accessibility bus";
            if (probe.address.empty()) {
                probe.state = BusState::Absent;
            }
        } else if (line.front() == 's' && line.size() == 2) {
            probe.state = Of(static_cast<Step>(line[1] - '0'));
        }
    }
    return probe;
}

} // namespace accessibilitybus

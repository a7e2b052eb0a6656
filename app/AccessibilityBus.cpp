#include "app/AccessibilityBus.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// What a step of the conversation came to: done, answered with an error,
// failed at once, or no answer in time.
enum class Step { Done, Denied, Refused, Timeout };

// A D-Bus connection of our own, every wait bounded by one deadline. Only
// what the probe needs: the unix transports, the EXTERNAL authentication,
// method calls without arguments and a reply's first string.
class Link {
public:
    explicit Link(Clock::time_point deadline) : deadline_(deadline) {}
    ~Link() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    Step Open(const std::string& address) {
        sockaddr_un where{};
        socklen_t size = 0;
        if (!Parse(address, where, size)) {
            return Step::Refused;
        }
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            return Step::Refused;
        }
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&where), size) != 0) {
            // A daemon that takes no more connections fills its backlog: the
            // same silence as one that takes them and says nothing.
            if (errno == EAGAIN || errno == EINPROGRESS) {
                return Wait(POLLOUT) ? Connected() : Step::Timeout;
            }
            return Step::Refused;
        }
        return Step::Done;
    }

    void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
    int Fd() const { return fd_; }

    // Authenticates as this process's user and says hello to the bus.
    Step Greet() {
        std::string hello;
        hello.push_back('\0');
        hello += "AUTH EXTERNAL ";
        static const char Hex[] = "0123456789abcdef";
        for (const char c : std::to_string(::getuid())) {
            hello.push_back(Hex[(c >> 4) & 0xf]);
            hello.push_back(Hex[c & 0xf]);
        }
        hello += "\r\n";
        Step step = Send(hello);
        std::string line;
        if (step == Step::Done) {
            step = ReadLine(line);
        }
        if (step != Step::Done) {
            return step;
        }
        if (line.rfind("OK ", 0) != 0) {
            return Step::Refused;
        }
        step = Send("BEGIN\r\n");
        return step == Step::Done ? Ask("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "Hello", nullptr)
                                  : step;
    }

    // Calls a method without arguments, never starting a service for it,
    // and reads the string it answers into reply (when given).
    Step Ask(std::string_view destination, std::string_view path, std::string_view interface,
             std::string_view member, std::string* reply) {
        constexpr std::uint8_t NoAutoStart = 0x2;
        const std::uint32_t serial = ++serial_;
        Step step = Send(Call(serial, destination, path, interface, member, NoAutoStart));
        while (step == Step::Done) {
            Message message;
            step = Read(message);
            if (step == Step::Done && message.replySerial == serial) {
                if (message.type != MethodReturn) {
                    return Step::Denied;
                }
                if (reply && !message.FirstString(*reply)) {
                    return Step::Denied;
                }
                return Step::Done;
            }
        }
        return step;
    }

    // The first unix transport of a D-Bus address list.
    static bool Parse(const std::string& address, sockaddr_un& where, socklen_t& size) {
        std::string_view rest = address;
        while (!rest.empty()) {
            const std::size_t semicolon = rest.find(';');
            std::string_view entry = rest.substr(0, semicolon);
            rest = semicolon == std::string_view::npos ? std::string_view{}
                                                       : rest.substr(semicolon + 1);
            if (entry.rfind("unix:", 0) != 0) {
                continue;
            }
            entry.remove_prefix(5);
            while (!entry.empty()) {
                const std::size_t comma = entry.find(',');
                const std::string_view pair = entry.substr(0, comma);
                entry =
                    comma == std::string_view::npos ? std::string_view{} : entry.substr(comma + 1);
                const std::size_t equals = pair.find('=');
                if (equals == std::string_view::npos) {
                    continue;
                }
                const std::string_view key = pair.substr(0, equals);
                const bool abstract = key == "abstract";
                std::string path;
                if ((key != "path" && !abstract) || !Unescape(pair.substr(equals + 1), path) ||
                    path.size() + 1 >= sizeof where.sun_path) {
                    continue;
                }
                where = {};
                where.sun_family = AF_UNIX;
                // An abstract name starts with a zero byte and has no end mark.
                const std::size_t at = abstract ? 1 : 0;
                std::memcpy(where.sun_path + at, path.data(), path.size());
                size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() +
                                              (abstract ? 0 : 1));
                return true;
            }
        }
        return false;
    }

private:
    static constexpr std::uint8_t MethodReturn = 2;

    struct Message {
        std::uint8_t type = 0;
        std::uint32_t replySerial = 0;
        bool little = true;
        std::string body;

        std::uint32_t U32(const std::string& bytes, std::size_t at) const {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                const auto b = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
                v |= static_cast<std::uint32_t>(b) << (little ? 8 * i : 8 * (3 - i));
            }
            return v;
        }

        bool FirstString(std::string& out) const {
            if (body.size() < 4) {
                return false;
            }
            const std::uint32_t length = U32(body, 0);
            if (body.size() < 4 + static_cast<std::size_t>(length)) {
                return false;
            }
            out = body.substr(4, length);
            return true;
        }
    };

    static bool Unescape(std::string_view value, std::string& out) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] != '%') {
                out.push_back(value[i]);
                continue;
            }
            if (i + 2 >= value.size()) {
                return false;
            }
            out.push_back(static_cast<char>(
                std::strtol(std::string(value.substr(i + 1, 2)).c_str(), nullptr, 16)));
            i += 2;
        }
        return true;
    }

    static void Align(std::string& bytes, std::size_t to) {
        while (bytes.size() % to != 0) {
            bytes.push_back('\0');
        }
    }

    static void PutU32(std::string& bytes, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    }

    // A method call without arguments, little-endian.
    static std::string Call(std::uint32_t serial, std::string_view destination,
                            std::string_view path, std::string_view interface,
                            std::string_view member, std::uint8_t flags) {
        std::string fields;
        const auto field = [&fields](std::uint8_t code, char type, std::string_view value) {
            Align(fields, 8);
            fields.push_back(static_cast<char>(code));
            fields.push_back('\1');
            fields.push_back(type);
            fields.push_back('\0');
            PutU32(fields, static_cast<std::uint32_t>(value.size()));
            fields.append(value);
            fields.push_back('\0');
        };
        field(1, 'o', path);
        field(2, 's', interface);
        field(3, 's', member);
        field(6, 's', destination);
        std::string message = {'l', '\1', static_cast<char>(flags), '\1'};
        PutU32(message, 0); // no body
        PutU32(message, serial);
        PutU32(message, static_cast<std::uint32_t>(fields.size()));
        message += fields;
        Align(message, 8);
        return message;
    }

    bool Wait(short events) {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) {
                return false;
            }
            pollfd p{fd_, events, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left));
            if (n > 0) {
                return true;
            }
            if (n < 0 && errno != EINTR) {
                return false;
            }
        }
    }

    Step Connected() {
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0
                   ? Step::Done
                   : Step::Refused;
    }

    Step Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!Wait(POLLOUT)) {
                    return Step::Timeout;
                }
            } else {
                return Step::Refused;
            }
        }
        return Step::Done;
    }

    // Reads until the buffer holds at least count bytes.
    Step Fill(std::size_t count) {
        while (buffer_.size() < count) {
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!Wait(POLLIN)) {
                    return Step::Timeout;
                }
            } else {
                return Step::Refused;
            }
        }
        return Step::Done;
    }

    Step ReadLine(std::string& line) {
        for (;;) {
            const std::size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return Step::Done;
            }
            const Step step = Fill(buffer_.size() + 1);
            if (step != Step::Done) {
                return step;
            }
        }
    }

    Step Read(Message& message) {
        Step step = Fill(16);
        if (step != Step::Done) {
            return step;
        }
        message.little = buffer_[0] == 'l';
        message.type = static_cast<std::uint8_t>(buffer_[1]);
        const std::uint32_t bodyLength = message.U32(buffer_, 4);
        const std::uint32_t fieldsLength = message.U32(buffer_, 12);
        // The bus daemon refuses messages over 128 MiB; so does the probe.
        constexpr std::uint32_t Largest = 1u << 27;
        if (bodyLength > Largest || fieldsLength > Largest) {
            return Step::Refused;
        }
        std::size_t bodyAt = 16 + std::size_t{fieldsLength};
        bodyAt += (8 - bodyAt % 8) % 8;
        step = Fill(bodyAt + bodyLength);
        if (step != Step::Done) {
            return step;
        }
        message.replySerial = 0;
        std::size_t at = 16;
        const std::size_t end = 16 + std::size_t{fieldsLength};
        while (at < end) {
            at += (8 - at % 8) % 8;
            if (at + 3 > end) {
                break;
            }
            const auto code = static_cast<std::uint8_t>(buffer_[at]);
            const std::size_t signatureLength = static_cast<std::uint8_t>(buffer_[at + 1]);
            const char type = buffer_[at + 2];
            at += 2 + signatureLength + 1;
            if (type == 'u') {
                at += (4 - at % 4) % 4;
                if (code == 5 && at + 4 <= end) {
                    message.replySerial = message.U32(buffer_, at);
                }
                at += 4;
            } else if (type == 's' || type == 'o') {
                at += (4 - at % 4) % 4;
                if (at + 4 > end) {
                    break;
                }
                at += 4 + std::size_t{message.U32(buffer_, at)} + 1;
            } else if (type == 'g') {
                if (at >= end) {
                    break;
                }
                at += 1 + static_cast<std::uint8_t>(buffer_[at]) + 1;
            } else {
                break; // nothing the bus sends in a header, nor needed
            }
        }
        message.body = buffer_.substr(bodyAt, bodyLength);
        buffer_.erase(0, bodyAt + bodyLength);
        return Step::Done;
    }

    Clock::time_point deadline_;
    int fd_ = -1;
    std::uint32_t serial_ = 0;
    std::string buffer_;
};

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where libdbus finds the session bus when the environment names none.
std::string SessionBusAddress() {
    std::string address = Environment("DBUS_SESSION_BUS_ADDRESS");
    if (address.empty()) {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        struct stat info {};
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

void Watch(const std::string& address, pid_t mainThread) {
    sockaddr_un where{};
    socklen_t size = 0;
    if (!Link::Parse(address, where, size)) {
        return;
    }
    std::unique_ptr<Link> link;
    for (;;) {
        std::this_thread::sleep_for(Round);
        if (Now() - lastRound.load() < std::chrono::nanoseconds(Held).count() ||
            !Waiting(mainThread)) {
            continue;
        }
        const Clock::time_point deadline = Clock::now() + Limit;
        Step step = Step::Done;
        if (!link) {
            link = std::make_unique<Link>(deadline);
            step = link->Open(address);
            if (step == Step::Done) {
                step = link->Greet();
            }
        } else {
            link->SetDeadline(deadline);
        }
        if (step == Step::Done) {
            // Through the bus to the registry the bridge asks.
            step = link->Ask("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                             "org.freedesktop.DBus.Peer", "Ping", nullptr);
        }
        if (step == Step::Refused) {
            link.reset();
        }
        if (step != Step::Timeout) {
            continue;
        }
        const std::vector<int> sockets = SocketsTo(where, size, link->Fd());
        if (sockets.empty()) {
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
        Link link(deadline);
        Step step = link.Open(session);
        if (step == Step::Done) {
            step = link.Greet();
        }
        if (step == Step::Done) {
            // Not started for us: the toolkit would not start it either.
            step = link.Ask("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                            &probe.address);
        }
        if (step != Step::Done) {
            probe.state = Of(step);
            probe.address = session;
            probe.bus = "session bus";
            return probe;
        }
        if (probe.address.empty()) {
            return probe;
        }
    }
    Link link(deadline);
    Step step = link.Open(probe.address);
    if (step == Step::Done) {
        step = link.Greet();
    }
    probe.state = Of(step);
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
    lastRound = Now();
    auto* round = new QTimer(QCoreApplication::instance());
    QObject::connect(round, &QTimer::timeout, [] { lastRound = Now(); });
    round->start(Round);
    // Left to run until the program ends: it holds nothing but its socket.
    std::thread(Watch, probe.address, static_cast<pid_t>(::syscall(SYS_gettid))).detach();
}

} // namespace app

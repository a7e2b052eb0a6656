// The accessibility bus asked before the toolkit connects, against buses of
// the test's own: a unix socket that answers as a bus daemon does (the
// bytes written out here by hand), one that takes the connection and says
// nothing, one that refuses the login, and none at all. Each answer must
// come within the probe's limit, whatever the bus does. And the watch kept
// while the window runs, against a bus that has gone silent: it sleeps while
// the main thread waits in its event loop, and cuts the bridge's connection
// when the main thread is held in a wait away from it, and only then.
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "accessibilitybus/BusGuard.h"
#include "accessibilitybus/BusProbe.h"
#include "accessibilitybus/BusWatch.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {
enum class Bus { None, Silent, Rejecting, Answering, Unknown };
} // namespace

Q_DECLARE_METATYPE(Bus)

namespace {

void putU32(std::string& bytes, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
    }
    return v;
}

// A reply to the call numbered serial, little-endian: a method return with
// one string, a method return without a body, or an error.
std::string reply(std::uint32_t serial, const std::string* text, bool error) {
    std::string fields = {5, 1, 'u', 0};
    putU32(fields, serial);
    if (error) {
        // An error names itself; a client drops one that does not.
        const std::string name = "org.freedesktop.DBus.Error.ServiceUnknown";
        fields += std::string{4, 1, 's', 0};
        putU32(fields, static_cast<std::uint32_t>(name.size()));
        fields += name;
        fields.push_back('\0');
    }
    if (text) {
        fields += std::string{8, 1, 'g', 0, 1, 's', 0};
    }
    std::string body;
    if (text) {
        putU32(body, static_cast<std::uint32_t>(text->size()));
        body += *text;
        body.push_back('\0');
    }
    std::string message = {'l', static_cast<char>(error ? 3 : 2), 0, 1};
    putU32(message, static_cast<std::uint32_t>(body.size()));
    putU32(message, 1000 + serial);
    putU32(message, static_cast<std::uint32_t>(fields.size()));
    message += fields;
    while (message.size() % 8 != 0) {
        message.push_back('\0');
    }
    return message + body;
}

// What every fake bus calls itself; an address may name it.
const std::string Guid = "0123456789abcdef0123456789abcdef";

// A bus of the test's own at path. Answering, it greets every login and
// answers every call: GetAddress with address (or, without one, an error),
// anything else with an empty return.
class FakeBus {
public:
    FakeBus(Bus kind, const QString& path, std::string address = {})
        : kind_(kind), address_(std::move(address)) {
        if (kind == Bus::None) {
            return;
        }
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(where.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        ::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where);
        ::listen(fd_, 16);
        if (kind != Bus::Silent) {
            thread_ = std::thread([this] { serve(); });
        }
    }
    ~FakeBus() {
        stop_ = true;
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

private:
    void serve() {
        while (!stop_) {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            talk(client);
            ::close(client);
        }
    }

    static bool readSome(int fd, std::string& into) {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        into.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    void talk(int client) {
        std::string in;
        while (in.find("\r\n") == std::string::npos) {
            if (!readSome(client, in)) {
                return;
            }
        }
        if (in.compare(0, 15, std::string("\0AUTH EXTERNAL ", 15)) != 0 ||
            kind_ == Bus::Rejecting) {
            const std::string no = "REJECTED EXTERNAL\r\n";
            ::send(client, no.data(), no.size(), MSG_NOSIGNAL);
            return;
        }
        in.erase(0, in.find("\r\n") + 2);
        const std::string ok = "OK " + Guid + "\r\n";
        ::send(client, ok.data(), ok.size(), MSG_NOSIGNAL);
        // A client may ask to pass file descriptors first; the bus agrees.
        for (;;) {
            const std::size_t end = in.find("\r\n");
            if (end == std::string::npos) {
                if (!readSome(client, in)) {
                    return;
                }
                continue;
            }
            const std::string line = in.substr(0, end);
            in.erase(0, end + 2);
            if (line == "BEGIN") {
                break;
            }
            const std::string agree =
                line == "NEGOTIATE_UNIX_FD" ? "AGREE_UNIX_FD\r\n" : "ERROR\r\n";
            ::send(client, agree.data(), agree.size(), MSG_NOSIGNAL);
        }
        for (;;) {
            while (in.size() < 16) {
                if (!readSome(client, in)) {
                    return;
                }
            }
            std::size_t length = 16 + u32(in, 12);
            length += (8 - length % 8) % 8;
            length += u32(in, 4);
            while (in.size() < length) {
                if (!readSome(client, in)) {
                    return;
                }
            }
            const std::string call = in.substr(0, length);
            in.erase(0, length);
            const std::uint32_t serial = u32(call, 8);
            std::string answer;
            if (call.find("GetAddress") != std::string::npos) {
                answer = reply(serial, address_.empty() ? nullptr : &address_, address_.empty());
            } else {
                answer = reply(serial, nullptr, false);
            }
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }

    Bus kind_;
    std::string address_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sets an environment variable for the scope, and puts back what was there.
class Environment {
public:
    Environment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~Environment() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

Q_DECLARE_METATYPE(accessibilitybus::BusState)

class TestAccessibilityBus : public QObject {
    Q_OBJECT
private slots:
    void probe_data();
    void probe();
    void guard_data();
    void guard();
    void theWatchSleepsWhileTheLoopWaitsAndCutsOnlyAHeldBridge();
};

void TestAccessibilityBus::probe_data() {
    QTest::addColumn<bool>("named");  // AT_SPI_BUS_ADDRESS names the bus
    QTest::addColumn<Bus>("session"); // else the session bus gives it
    QTest::addColumn<Bus>("a11y");
    QTest::addColumn<accessibilitybus::BusState>("state");
    QTest::addColumn<QString>("which");
    using S = accessibilitybus::BusState;
    const QString a11y = QStringLiteral("accessibility bus");
    const QString session = QStringLiteral("session bus");
    QTest::newRow("named, answering") << true << Bus::None << Bus::Answering << S::Answered << a11y;
    QTest::newRow("named, silent") << true << Bus::None << Bus::Silent << S::Silent << a11y;
    QTest::newRow("named, refusing the login")
        << true << Bus::None << Bus::Rejecting << S::Absent << a11y;
    QTest::newRow("named, no socket") << true << Bus::None << Bus::None << S::Absent << a11y;
    QTest::newRow("named, a transport not understood")
        << true << Bus::None << Bus::Unknown << S::Absent << a11y;
    QTest::newRow("from the session, answering")
        << false << Bus::Answering << Bus::Answering << S::Answered << a11y;
    QTest::newRow("from the session, silent")
        << false << Bus::Answering << Bus::Silent << S::Silent << a11y;
    QTest::newRow("the session bus silent")
        << false << Bus::Silent << Bus::Answering << S::Silent << session;
    QTest::newRow("no accessibility bus in the session")
        << false << Bus::Answering << Bus::None << S::Absent << session;
    QTest::newRow("no session bus") << false << Bus::None << Bus::None << S::Absent << a11y;
}

void TestAccessibilityBus::probe() {
    QFETCH(bool, named);
    QFETCH(Bus, session);
    QFETCH(Bus, a11y);
    QFETCH(accessibilitybus::BusState, state);
    QFETCH(QString, which);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a11yPath = dir.filePath(QStringLiteral("a11y"));
    const QString sessionPath = dir.filePath(QStringLiteral("session"));
    const std::string a11yAddress = a11y == Bus::Unknown
                                        ? "tcp:host=localhost,port=1"
                                        : "unix:path=" + a11yPath.toStdString() + ",guid=" + Guid;
    // Without an accessibility bus, the session answers GetAddress with an error.
    FakeBus a11yBus(a11y == Bus::Unknown ? Bus::None : a11y, a11yPath);
    FakeBus sessionBus(session, sessionPath, a11y == Bus::None && !named ? "" : a11yAddress);
    Environment atspi("AT_SPI_BUS_ADDRESS",
                      named ? QByteArray::fromStdString(a11yAddress) : QByteArray());
    Environment dbus("DBUS_SESSION_BUS_ADDRESS",
                     session == Bus::None ? QByteArray()
                                          : QByteArray("unix:path=") + sessionPath.toLocal8Bit());
    // Where the session bus would otherwise be looked for: nothing there.
    Environment runtime("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());

    constexpr std::chrono::milliseconds Limit(300);
    QElapsedTimer elapsed;
    elapsed.start();
    const accessibilitybus::BusProbe probe = accessibilitybus::ProbeAccessibilityBus(Limit);
    const qint64 took = elapsed.elapsed();
    QCOMPARE(probe.state, state);
    if (state != accessibilitybus::BusState::Absent || named) {
        QCOMPARE(QString::fromLatin1(probe.bus), which);
    }
    if (state == accessibilitybus::BusState::Silent) {
        // It waited its time, and not much longer (a generous margin: a busy
        // machine may be slow to wake it).
        QVERIFY2(took >= Limit.count() - 10, qPrintable(QString::number(took)));
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    } else {
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    }
}

void TestAccessibilityBus::guard_data() {
    QTest::addColumn<bool>("otherThread");
    QTest::newRow("alone: the toolkit is kept off both buses") << false;
    QTest::newRow("beside another thread: the environment stays") << true;
}

namespace {

// What the guard leaves in the environment, seen in a child process of the
// test's own: the test's process has QtTest's watchdog thread beside it,
// and the child only the thread that forked it.
struct Guarded {
    bool silent = false;
    QByteArray atspi; // "unset" when AT_SPI_BUS_ADDRESS is gone
    QByteArray session;
};

Guarded GuardInChild(bool otherThread) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::promise<void> release;
        std::thread other;
        if (otherThread) {
            other = std::thread([ended = release.get_future()] { ended.wait(); });
        }
        const accessibilitybus::BusProbe probe =
            accessibilitybus::GuardAccessibilityBus(std::chrono::milliseconds(100));
        const char* atspi = std::getenv("AT_SPI_BUS_ADDRESS");
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const std::string told =
            std::string(probe.state == accessibilitybus::BusState::Silent ? "silent" : "other") +
            '\n' + (atspi ? atspi : "unset") + '\n' + (session ? session : "unset") + '\n';
        (void)!::write(pipe[1], told.data(), told.size());
        if (other.joinable()) {
            release.set_value();
            other.join();
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    QByteArray told;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) {
        told.append(chunk, n);
    }
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    const QList<QByteArray> lines = told.split('\n');
    if (lines.size() < 3) {
        return {};
    }
    return {lines[0] == "silent", lines[1], lines[2]};
}

} // namespace

void TestAccessibilityBus::guard() {
    QFETCH(bool, otherThread);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a11y"));
    FakeBus silent(Bus::Silent, path);
    const QByteArray address = "unix:path=" + path.toLocal8Bit();
    Environment atspi("AT_SPI_BUS_ADDRESS", address);
    Environment dbus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus");
    const Guarded guarded = GuardInChild(otherThread);
    QVERIFY(guarded.silent);
    if (otherThread) {
        // Another thread may read the environment while it changes.
        QCOMPARE(guarded.atspi, address);
        QCOMPARE(guarded.session, QByteArray("unix:path=/run/user/0/bus"));
    } else {
        QCOMPARE(guarded.atspi, QByteArray("unset"));
        // An address of no transport: QDBusConnection::sessionBus fails at once.
        QCOMPARE(guarded.session, QByteArray("disabled:"));
    }
}

namespace {

// A connection to the bus at path, standing in for the bridge's own.
int ConnectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(where.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Voluntary context switches of each thread of this process, from
// /proc/self/task/*/status: how often each has gone to sleep and woken.
using WakeUps = std::map<pid_t, long>;
WakeUps wakeUps() {
    WakeUps counts;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status("/proc/self/task/" + tid.toStdString() + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                counts[static_cast<pid_t>(tid.toInt())] = std::stol(line.substr(24));
            }
        }
    }
    return counts;
}

// Whether the connection has been cut: the silent bus never writes, so an
// end of stream can only be the watch's doing.
bool Cut(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

} // namespace

void TestAccessibilityBus::theWatchSleepsWhileTheLoopWaitsAndCutsOnlyAHeldBridge() {
    // One watch for the whole test: it ends once it has cut.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a11y"));
    FakeBus silent(Bus::Silent, path);
    const int bridge = ConnectTo(path);
    QVERIFY(bridge >= 0);
    const auto closeBridge = qScopeGuard([bridge] { ::close(bridge); });
    accessibilitybus::BusProbe probe;
    probe.state = accessibilitybus::BusState::Answered;
    probe.address = "unix:path=" + path.toStdString();
    accessibilitybus::WatchAccessibilityBus(probe);

    // Idle in the event loop, as a window waiting for its user: no thread
    // wakes, and the silent bus is not taken for a held bridge (the main
    // thread waits in poll all along). The loop's own wake at the end is
    // the main thread's one.
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec(); // settled in its wait once
    const WakeUps before = wakeUps();
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    const WakeUps after = wakeUps();
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    for (const auto& [tid, count] : after) {
        const auto was = before.find(tid);
        const long woke = count - (was == before.end() ? 0 : was->second);
        QVERIFY2(tid == self ? woke <= 3 : woke == 0,
                 qPrintable(QStringLiteral("thread %1 woke %2 times in an idle loop")
                                .arg(tid == self ? QStringLiteral("main") : QString::number(tid))
                                .arg(woke)));
    }
    QVERIFY2(!Cut(bridge), "cut while the main thread waited in its event loop");

    // Busy away from its event loop, and every few milliseconds waiting a
    // moment for a lock another thread holds (as on a loaded machine): at
    // most moments the watch looks, it finds the main thread in a wait, but
    // that wait is not the bus's.
    {
        std::mutex lock;
        std::atomic<bool> done{false};
        std::thread holder([&] {
            while (!done) {
                {
                    const std::lock_guard<std::mutex> held(lock);
                    std::this_thread::sleep_for(std::chrono::milliseconds(4));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
        while (std::chrono::steady_clock::now() < until) {
            lock.lock(); // its turn, often after a wait
            lock.unlock();
            const auto work = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (std::chrono::steady_clock::now() < work) {
            }
        }
        done = true;
        holder.join();
    }
    QVERIFY2(!Cut(bridge), "cut while the main thread was working");
    QTest::qWait(300);

    // Held in one wait, as the bridge holds it on a question the bus leaves
    // unanswered: the watch cuts, and the wait ends. The wait is in a
    // handler the event loop dispatches, as the bridge's questions are, and
    // the handler was posted before the loop was entered: glib's loop then
    // dispatches it after a poll that did not wait. Generous, for a loaded
    // sanitizer build; the watch takes about half a second.
    bool ended = false;
    QEventLoop held;
    QMetaObject::invokeMethod(
        &held,
        [&] {
            std::promise<void> cut;
            std::future<void> cutSeen = cut.get_future();
            std::thread reader([bridge, &cut] {
                pollfd ask{bridge, POLLIN, 0};
                while (::poll(&ask, 1, 60'000) < 0 && errno == EINTR) {
                }
                cut.set_value();
            });
            ended = cutSeen.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            reader.join();
            held.quit();
        },
        Qt::QueuedConnection);
    held.exec();
    QVERIFY2(ended, "the main thread was held and the bridge was not cut");
    QVERIFY(Cut(bridge));
}

QTEST_GUILESS_MAIN(TestAccessibilityBus)
#include "tst_accessibilitybus.moc"

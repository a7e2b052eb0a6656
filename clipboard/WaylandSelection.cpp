#include "clipboard/WaylandSelection.h"

#include "clipboard/CopiedText.h"
#include "clipboard/PipeTransfer.h"
#include "clipboard/SelectionText.h"
#include "clipboard/TextMimeData.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QtGui/qguiapplication_platform.h>
#endif
#include <qpa/qplatformnativeinterface.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include "primary-selection-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clipboard {

namespace {

// The names of plain text a copy is offered under, as TextMimeData offers
// it to the toolkit: UTF-8 by name first.
constexpr const char* Utf8Text = "text/plain;charset=utf-8";
constexpr const char* PlainText = "text/plain";
// The highest version of the data-device protocol spoken here.
constexpr std::uint32_t ManagerVersion = 3;
// The primary-selection protocol has one version.
constexpr std::uint32_t PrimaryManagerVersion = 1;

bool isText(const char* mimeType) {
    return std::strcmp(mimeType, Utf8Text) == 0 || std::strcmp(mimeType, PlainText) == 0;
}

struct Toolkit {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t serial = 0;
};

// The toolkit's own connection to the compositor, its seat and the serial
// of the seat's last input event: a selection is set as of that event, with
// the serial the toolkit sets its own with. That is the last event of any
// kind, a button's or a key's release included, not the last press the
// toolkit reports as its "last input serial": a compositor refuses a
// selection set with a serial older than that of the one it holds, so an
// offer made after a drag with the press's serial would lose to the
// toolkit's own, made at the release. Only this function knows how each
// version of the toolkit gives them.
Toolkit toolkit() {
    Toolkit found;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) {
        return found;
    }
    wl_seat* const defaultSeat =
        static_cast<wl_seat*>(native->nativeResourceForIntegration("wl_seat"));
    found.display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    found.seat = defaultSeat;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#if QT_CONFIG(wayland)
    if (auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
        wayland && wayland->lastInputSeat() && wayland->lastInputSeat() != defaultSeat) {
        // Another seat's: only its last press is told.
        found.seat = wayland->lastInputSeat();
        found.serial = wayland->lastInputSerial();
        return found;
    }
#endif
#endif
    // The default seat's serial, as the toolkit keeps it.
    found.serial = static_cast<std::uint32_t>(
        reinterpret_cast<quintptr>(native->nativeResourceForIntegration("serial")));
    return found;
}

WaylandSelection* instance = nullptr;
bool made = false;

void endInstance() {
    delete instance;
    instance = nullptr;
}

} // namespace

struct WaylandSelection::Impl {
    // The clipboard, or the primary selection: each its own protocol, the
    // same way of serving.
    enum class Kind { Clipboard, Primary };

    struct Request {
        Kind kind;
        std::shared_ptr<const CopiedBytes> bytes; // null for the primary selection
        bool rectangular;
        wl_seat* seat;
        std::uint32_t serial;
        std::uint64_t generation; // of the primary selection's offer
    };
    // A source of either protocol (its proxy is of the kind's interface).
    struct Source {
        Kind kind;
        void* proxy;
        std::shared_ptr<const CopiedBytes> bytes;
        std::uint64_t generation;
    };
    // A device made only to set one selection, released once the
    // compositor has answered: the compositor gives a drag to the newest
    // data device of a client, which must stay the toolkit's.
    struct Device {
        Impl* impl;
        Kind kind;
        void* proxy;
        wl_callback* settled;
        std::vector<void*> offers;
    };
    // A primary-selection reader whose bytes the window's thread has been
    // asked for.
    struct Waiting {
        int fd;
        std::uint64_t generation;
    };
    // Those bytes, from the window's thread.
    struct Answer {
        std::uint64_t generation;
        std::shared_ptr<const CopiedBytes> bytes;
    };

    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* displayOnQueue = nullptr;
    wl_data_device_manager* manager = nullptr;
    std::uint32_t managerVersion = 0;
    zwp_primary_selection_device_manager_v1* primaryManager = nullptr;
    std::string rectangularFormat;
    int wake = -1;
    std::thread thread;

    // The window's thread's own: where the serving thread's questions are
    // answered, and what answers them.
    class Receiver;
    std::unique_ptr<QObject> receiver;
    QPointer<QObject> primaryOwner;
    SelectionSnapshot* primarySnapshot = nullptr;

    // Handed over between the threads.
    std::mutex mutex;
    std::vector<Request> requests;
    std::vector<Answer> answers;
    bool quit = false;
    std::uint64_t primaryGeneration = 0; // the newest offer of the primary selection
    std::uint64_t primaryCancelled = 0;  // the newest one another program replaced
    // The bytes taken before a middle click, for the offer then in place.
    std::shared_ptr<const CopiedBytes> fixed;
    std::uint64_t fixedGeneration = 0;

    // The serving thread's own.
    std::vector<Source> sources;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::unique_ptr<PipeTransfer>> transfers;
    std::vector<Waiting> waiting;
    std::vector<std::uint64_t> asked;

    ~Impl();
    bool Connect(wl_display* toolkitDisplay);
    void Run();
    void Wake();
    void Take(Request& request);
    void Send(void* proxy, const char* mimeType, int fd);
    void Start(int fd, std::shared_ptr<const CopiedBytes> bytes);
    void Answered(const Answer& answer);
    void Cancelled(void* proxy);
    void Settled(Device* device);
    void Forget(const Device& device);
    static void DestroySource(const Source& source);
    void End();

    // On the window's thread.
    void Ask(std::uint64_t generation);
    void Reply(std::uint64_t generation, std::shared_ptr<const CopiedBytes> bytes);
    void Fix();

    static const wl_registry_listener RegistryListener;
    static const wl_data_source_listener SourceListener;
    static const wl_data_device_listener DeviceListener;
    static const zwp_primary_selection_source_v1_listener PrimarySourceListener;
    static const zwp_primary_selection_device_v1_listener PrimaryDeviceListener;
    static const wl_callback_listener SettledListener;
};

// Answers the serving thread's questions on the window's thread, and takes
// the primary selection's bytes before a middle click: the toolkit pastes
// the primary selection by reading it from the compositor on the window's
// thread, which then could not take them when asked.
class WaylandSelection::Impl::Receiver : public QObject {
public:
    explicit Receiver(Impl* impl) : impl_(impl) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            impl_->Fix();
        }
        return false;
    }

private:
    Impl* impl_;
};

const wl_registry_listener WaylandSelection::Impl::RegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        auto* impl = static_cast<Impl*>(data);
        if (!impl->manager && std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
            impl->managerVersion = std::min(version, ManagerVersion);
            impl->manager = static_cast<wl_data_device_manager*>(wl_registry_bind(
                registry, name, &wl_data_device_manager_interface, impl->managerVersion));
        } else if (!impl->primaryManager &&
                   std::strcmp(interface, zwp_primary_selection_device_manager_v1_interface.name) ==
                       0) {
            impl->primaryManager = static_cast<zwp_primary_selection_device_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_primary_selection_device_manager_v1_interface,
                                 std::min(version, PrimaryManagerVersion)));
        }
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

const wl_data_source_listener WaylandSelection::Impl::SourceListener = {
    [](void*, wl_data_source*, const char*) {},
    [](void* data, wl_data_source* source, const char* mimeType, std::int32_t fd) {
        static_cast<Impl*>(data)->Send(source, mimeType, fd);
    },
    [](void* data, wl_data_source* source) { static_cast<Impl*>(data)->Cancelled(source); },
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*, std::uint32_t) {},
};

const wl_data_device_listener WaylandSelection::Impl::DeviceListener = {
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        static_cast<Device*>(data)->offers.push_back(offer);
    },
    [](void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {
    },
    [](void*, wl_data_device*) {},
    [](void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    [](void*, wl_data_device*) {},
    [](void*, wl_data_device*, wl_data_offer*) {},
};

const zwp_primary_selection_source_v1_listener WaylandSelection::Impl::PrimarySourceListener = {
    [](void* data, zwp_primary_selection_source_v1* source, const char* mimeType, std::int32_t fd) {
        static_cast<Impl*>(data)->Send(source, mimeType, fd);
    },
    [](void* data, zwp_primary_selection_source_v1* source) {
        static_cast<Impl*>(data)->Cancelled(source);
    },
};

const zwp_primary_selection_device_v1_listener WaylandSelection::Impl::PrimaryDeviceListener = {
    [](void* data, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* offer) {
        static_cast<Device*>(data)->offers.push_back(offer);
    },
    [](void*, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1*) {},
};

const wl_callback_listener WaylandSelection::Impl::SettledListener = {
    [](void* data, wl_callback*, std::uint32_t) {
        auto* device = static_cast<Device*>(data);
        device->impl->Settled(device);
    },
};

WaylandSelection::Impl::~Impl() {
    if (wake >= 0) {
        close(wake);
    }
    if (manager) {
        wl_data_device_manager_destroy(manager);
    }
    if (primaryManager) {
        zwp_primary_selection_device_manager_v1_destroy(primaryManager);
    }
    if (displayOnQueue) {
        wl_proxy_wrapper_destroy(displayOnQueue);
    }
    if (queue) {
        wl_event_queue_destroy(queue);
    }
}

bool WaylandSelection::Impl::Connect(wl_display* toolkitDisplay) {
    display = toolkitDisplay;
    // Every object made here answers on a queue of its own, never on the
    // toolkit's, so that its events are dispatched by the serving thread.
    queue = wl_display_create_queue(display);
    displayOnQueue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!queue || !displayOnQueue) {
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(displayOnQueue), queue);
    wl_registry* registry = wl_display_get_registry(displayOnQueue);
    wl_registry_add_listener(registry, &RegistryListener, this);
    const int answered = wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    if (answered < 0 || !manager) {
        return false;
    }
    rectangularFormat = TextMimeData::RectangularFormat.toStdString();
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return wake >= 0;
}

void WaylandSelection::Impl::Wake() {
    const std::uint64_t one = 1;
    while (write(wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WaylandSelection::Impl::Run() {
    for (;;) {
        while (wl_display_prepare_read_queue(display, queue) != 0) {
            if (wl_display_dispatch_queue_pending(display, queue) < 0) {
                End();
                return;
            }
        }
        wl_display_flush(display);
        std::vector<pollfd> watched{{wl_display_get_fd(display), POLLIN, 0}, {wake, POLLIN, 0}};
        for (const auto& transfer : transfers) {
            watched.push_back({transfer->Fd(), POLLOUT, 0});
        }
        if (poll(watched.data(), watched.size(), -1) < 0) {
            wl_display_cancel_read(display);
            continue; // a signal
        }
        if (watched[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0) {
                End(); // the connection is gone, and the toolkit ends with it
                return;
            }
        } else {
            wl_display_cancel_read(display);
            if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                End();
                return;
            }
        }
        if (wl_display_dispatch_queue_pending(display, queue) < 0) {
            End();
            return;
        }
        if (watched[1].revents & POLLIN) {
            std::uint64_t count;
            while (read(wake, &count, sizeof count) < 0 && errno == EINTR) {
            }
            std::vector<Request> taken;
            std::vector<Answer> given;
            bool ending;
            {
                std::lock_guard lock(mutex);
                taken.swap(requests);
                given.swap(answers);
                ending = quit;
            }
            if (ending) {
                End();
                return;
            }
            for (Request& request : taken) {
                Take(request);
            }
            for (const Answer& answer : given) {
                Answered(answer);
            }
        }
        // The pipes that can take more: each transfer goes on by itself.
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents) {
                continue;
            }
            const auto open = std::find_if(transfers.begin(), transfers.end(),
                                           [&](const auto& t) { return t->Fd() == watched[i].fd; });
            if (open != transfers.end() && (*open)->Pump() != PipeTransfer::State::Writing) {
                transfers.erase(open);
            }
        }
    }
}

void WaylandSelection::Impl::Take(Request& request) {
    auto device = std::make_unique<Device>();
    device->impl = this;
    device->kind = request.kind;
    void* source;
    if (request.kind == Kind::Clipboard) {
        auto* data = wl_data_device_manager_create_data_source(manager);
        wl_data_source_add_listener(data, &SourceListener, this);
        wl_data_source_offer(data, Utf8Text);
        wl_data_source_offer(data, PlainText);
        if (request.rectangular) {
            wl_data_source_offer(data, rectangularFormat.c_str());
        }
        auto* proxy = wl_data_device_manager_get_data_device(manager, request.seat);
        wl_data_device_add_listener(proxy, &DeviceListener, device.get());
        wl_data_device_set_selection(proxy, data, request.serial);
        source = data;
        device->proxy = proxy;
    } else {
        auto* primary = zwp_primary_selection_device_manager_v1_create_source(primaryManager);
        zwp_primary_selection_source_v1_add_listener(primary, &PrimarySourceListener, this);
        zwp_primary_selection_source_v1_offer(primary, Utf8Text);
        zwp_primary_selection_source_v1_offer(primary, PlainText);
        auto* proxy =
            zwp_primary_selection_device_manager_v1_get_device(primaryManager, request.seat);
        zwp_primary_selection_device_v1_add_listener(proxy, &PrimaryDeviceListener, device.get());
        zwp_primary_selection_device_v1_set_selection(proxy, primary, request.serial);
        source = primary;
        device->proxy = proxy;
    }
    device->settled = wl_display_sync(displayOnQueue);
    wl_callback_add_listener(device->settled, &SettledListener, device.get());
    devices.push_back(std::move(device));
    // An earlier offer of the same kind goes now: this one has replaced it
    // (its transfers under way go on).
    std::erase_if(sources, [&](const Source& earlier) {
        if (earlier.kind != request.kind) {
            return false;
        }
        DestroySource(earlier);
        return true;
    });
    sources.push_back({request.kind, source, std::move(request.bytes), request.generation});
}

void WaylandSelection::Impl::Send(void* proxy, const char* mimeType, int fd) {
    const auto source = std::find_if(sources.begin(), sources.end(),
                                     [proxy](const Source& s) { return s.proxy == proxy; });
    if (source == sources.end() || !isText(mimeType)) {
        close(fd); // the block marker carries no bytes
        return;
    }
    if (source->kind == Kind::Clipboard) {
        Start(fd, source->bytes);
        return;
    }
    const std::uint64_t generation = source->generation;
    {
        // Taken before a middle click: the window's thread may be reading
        // this very transfer, and cannot be asked.
        std::lock_guard lock(mutex);
        if (fixedGeneration == generation) {
            Start(fd, fixed);
            return;
        }
    }
    waiting.push_back({fd, generation});
    if (std::find(asked.begin(), asked.end(), generation) == asked.end()) {
        asked.push_back(generation);
        // Answered through the window's event loop; meanwhile this thread
        // goes on serving.
        QMetaObject::invokeMethod(
            receiver.get(), [this, generation] { Ask(generation); }, Qt::QueuedConnection);
    }
}

void WaylandSelection::Impl::Start(int fd, std::shared_ptr<const CopiedBytes> bytes) {
    if (!bytes) {
        close(fd); // nothing to give: the reader gets no bytes
        return;
    }
    auto transfer = std::make_unique<PipeTransfer>(fd, std::move(bytes));
    if (transfer->Pump() == PipeTransfer::State::Writing) {
        transfers.push_back(std::move(transfer));
    }
}

void WaylandSelection::Impl::Answered(const Answer& answer) {
    std::erase(asked, answer.generation);
    std::erase_if(waiting, [&](const Waiting& reader) {
        if (reader.generation != answer.generation) {
            return false;
        }
        Start(reader.fd, answer.bytes);
        return true;
    });
}

void WaylandSelection::Impl::Cancelled(void* proxy) {
    // Another program took the clipboard or the selection: the copy goes
    // once its last transfer is done.
    const auto source = std::find_if(sources.begin(), sources.end(),
                                     [proxy](const Source& s) { return s.proxy == proxy; });
    if (source == sources.end()) {
        return;
    }
    if (source->kind == Kind::Primary) {
        std::lock_guard lock(mutex);
        primaryCancelled = std::max(primaryCancelled, source->generation);
    }
    DestroySource(*source);
    sources.erase(source);
}

void WaylandSelection::Impl::DestroySource(const Source& source) {
    if (source.kind == Kind::Clipboard) {
        wl_data_source_destroy(static_cast<wl_data_source*>(source.proxy));
    } else {
        zwp_primary_selection_source_v1_destroy(
            static_cast<zwp_primary_selection_source_v1*>(source.proxy));
    }
}

void WaylandSelection::Impl::Forget(const Device& device) {
    wl_callback_destroy(device.settled);
    for (void* offer : device.offers) {
        if (device.kind == Kind::Clipboard) {
            wl_data_offer_destroy(static_cast<wl_data_offer*>(offer));
        } else {
            zwp_primary_selection_offer_v1_destroy(
                static_cast<zwp_primary_selection_offer_v1*>(offer));
        }
    }
    if (device.kind == Kind::Primary) {
        zwp_primary_selection_device_v1_destroy(
            static_cast<zwp_primary_selection_device_v1*>(device.proxy));
    } else if (managerVersion >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION) {
        wl_data_device_release(static_cast<wl_data_device*>(device.proxy));
    } else {
        wl_data_device_destroy(static_cast<wl_data_device*>(device.proxy));
    }
}

void WaylandSelection::Impl::Settled(Device* device) {
    Forget(*device);
    std::erase_if(devices, [device](const auto& d) { return d.get() == device; });
}

void WaylandSelection::Impl::End() {
    transfers.clear();
    for (const Waiting& reader : waiting) {
        close(reader.fd);
    }
    waiting.clear();
    for (const auto& device : devices) {
        Forget(*device);
    }
    devices.clear();
    for (const Source& source : sources) {
        DestroySource(source);
    }
    sources.clear();
    wl_display_flush(display);
}

void WaylandSelection::Impl::Ask(std::uint64_t generation) {
    {
        std::unique_lock lock(mutex);
        if (fixedGeneration == generation) {
            std::shared_ptr<const CopiedBytes> bytes = fixed;
            lock.unlock();
            Reply(generation, std::move(bytes));
            return;
        }
    }
    if (!primaryOwner || !primarySnapshot) {
        Reply(generation, nullptr);
        return;
    }
    // The selection as it stands, also for a reader of an offer since
    // replaced by a newer one of the program's own.
    primarySnapshot->TakeInSlices([this, generation](std::shared_ptr<const CopiedBytes> bytes) {
        Reply(generation, std::move(bytes));
    });
}

void WaylandSelection::Impl::Reply(std::uint64_t generation,
                                   std::shared_ptr<const CopiedBytes> bytes) {
    {
        std::lock_guard lock(mutex);
        answers.push_back({generation, std::move(bytes)});
    }
    Wake();
}

void WaylandSelection::Impl::Fix() {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex);
        generation = primaryGeneration;
        if (generation == 0 || generation == fixedGeneration || generation == primaryCancelled) {
            return; // nothing offered, already taken, or another program's
        }
    }
    std::shared_ptr<const CopiedBytes> bytes =
        primaryOwner && primarySnapshot ? primarySnapshot->Take() : nullptr;
    std::lock_guard lock(mutex);
    fixed = std::move(bytes);
    fixedGeneration = generation;
}

WaylandSelection* WaylandSelection::Instance() {
    if (made) {
        return instance;
    }
    made = true;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return nullptr;
    }
    const Toolkit found = toolkit();
    if (!found.display) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    if (!impl->Connect(found.display)) {
        return nullptr;
    }
    Impl* serving = impl.get();
    serving->receiver = std::make_unique<Impl::Receiver>(serving);
    serving->thread = std::thread([serving] { serving->Run(); });
    instance = new WaylandSelection(std::move(impl));
    // Before the toolkit closes its connection.
    qAddPostRoutine(endInstance);
    return instance;
}

WaylandSelection::WaylandSelection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandSelection::~WaylandSelection() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->quit = true;
    }
    impl_->Wake();
    impl_->thread.join();
}

void WaylandSelection::Offer(std::shared_ptr<const CopiedBytes> bytes, bool rectangular) {
    const Toolkit found = toolkit();
    if (!found.seat) {
        return;
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->requests.push_back(
            {Impl::Kind::Clipboard, std::move(bytes), rectangular, found.seat, found.serial, 0});
    }
    impl_->Wake();
}

bool WaylandSelection::HasPrimary() const {
    return impl_->primaryManager != nullptr;
}

void WaylandSelection::OfferPrimary(QObject* owner, SelectionSnapshot& snapshot) {
    const Toolkit found = toolkit();
    if (!found.seat || !impl_->primaryManager) {
        return;
    }
    if (!impl_->primaryOwner) {
        qApp->installEventFilter(impl_->receiver.get());
    }
    impl_->primaryOwner = owner;
    impl_->primarySnapshot = &snapshot;
    {
        std::lock_guard lock(impl_->mutex);
        // A new offer each time: a snapshot taken for a middle click is of
        // an earlier selection.
        const std::uint64_t generation = ++impl_->primaryGeneration;
        impl_->requests.push_back(
            {Impl::Kind::Primary, nullptr, false, found.seat, found.serial, generation});
    }
    impl_->Wake();
}

} // namespace clipboard

#include "clipboard/WaylandSelection.h"

#include "clipboard/CopiedText.h"
#include "clipboard/PipeTransfer.h"
#include "clipboard/TextMimeData.h"

#include <QCoreApplication>
#include <QGuiApplication>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QtGui/qguiapplication_platform.h>
#else
#include <qpa/qplatformnativeinterface.h>
#endif

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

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

struct Toolkit {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t serial = 0;
};

// The toolkit's own connection to the compositor, its seat and the serial
// of the last input event the window had: a selection is set as of that
// event, as the toolkit sets its own. Only this function knows how each
// version of the toolkit gives them.
Toolkit toolkit() {
    Toolkit found;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#if QT_CONFIG(wayland)
    if (auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>()) {
        found.display = wayland->display();
        found.seat = wayland->lastInputSeat() ? wayland->lastInputSeat() : wayland->seat();
        found.serial = wayland->lastInputSerial();
    }
#endif
#else
    if (QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface()) {
        found.display =
            static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
        found.seat = static_cast<wl_seat*>(native->nativeResourceForIntegration("wl_seat"));
        found.serial = static_cast<std::uint32_t>(
            reinterpret_cast<quintptr>(native->nativeResourceForIntegration("serial")));
    }
#endif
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
    struct Request {
        std::shared_ptr<const CopiedBytes> bytes;
        bool rectangular;
        wl_seat* seat;
        std::uint32_t serial;
    };
    struct Source {
        wl_data_source* proxy;
        std::shared_ptr<const CopiedBytes> bytes;
    };
    // A data device made only to set one selection, released once the
    // compositor has answered: the compositor gives a drag to the newest
    // device of a client, which must stay the toolkit's.
    struct Device {
        Impl* impl;
        wl_data_device* proxy;
        wl_callback* settled;
        std::vector<wl_data_offer*> offers;
    };

    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* displayOnQueue = nullptr;
    wl_data_device_manager* manager = nullptr;
    std::uint32_t managerVersion = 0;
    std::string rectangularFormat;
    int wake = -1;
    std::thread thread;

    // Handed over from the window's thread.
    std::mutex mutex;
    std::vector<Request> requests;
    bool quit = false;

    // The serving thread's own.
    std::vector<Source> sources;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::unique_ptr<PipeTransfer>> transfers;

    ~Impl();
    bool Connect(wl_display* toolkitDisplay);
    void Run();
    void Wake();
    void Take(Request& request);
    void Send(wl_data_source* proxy, const char* mimeType, int fd);
    void Cancelled(wl_data_source* proxy);
    void Settled(Device* device);
    void End();

    static const wl_registry_listener RegistryListener;
    static const wl_data_source_listener SourceListener;
    static const wl_data_device_listener DeviceListener;
    static const wl_callback_listener SettledListener;
};

const wl_registry_listener WaylandSelection::Impl::RegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        auto* impl = static_cast<Impl*>(data);
        if (!impl->manager && std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
            impl->managerVersion = std::min(version, ManagerVersion);
            impl->manager = static_cast<wl_data_device_manager*>(wl_registry_bind(
                registry, name, &wl_data_device_manager_interface, impl->managerVersion));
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
            bool ending;
            {
                std::lock_guard lock(mutex);
                taken.swap(requests);
                ending = quit;
            }
            if (ending) {
                End();
                return;
            }
            for (Request& request : taken) {
                Take(request);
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
    wl_data_source* source = wl_data_device_manager_create_data_source(manager);
    wl_data_source_add_listener(source, &SourceListener, this);
    wl_data_source_offer(source, Utf8Text);
    wl_data_source_offer(source, PlainText);
    if (request.rectangular) {
        wl_data_source_offer(source, rectangularFormat.c_str());
    }
    auto device = std::make_unique<Device>();
    device->impl = this;
    device->proxy = wl_data_device_manager_get_data_device(manager, request.seat);
    wl_data_device_add_listener(device->proxy, &DeviceListener, device.get());
    wl_data_device_set_selection(device->proxy, source, request.serial);
    device->settled = wl_display_sync(displayOnQueue);
    wl_callback_add_listener(device->settled, &SettledListener, device.get());
    devices.push_back(std::move(device));
    // An earlier copy goes now: this one has replaced it (its transfers
    // under way go on).
    for (const Source& earlier : sources) {
        wl_data_source_destroy(earlier.proxy);
    }
    sources.clear();
    sources.push_back({source, std::move(request.bytes)});
}

void WaylandSelection::Impl::Send(wl_data_source* proxy, const char* mimeType, int fd) {
    const auto source = std::find_if(sources.begin(), sources.end(),
                                     [proxy](const Source& s) { return s.proxy == proxy; });
    if (source == sources.end() ||
        (std::strcmp(mimeType, Utf8Text) != 0 && std::strcmp(mimeType, PlainText) != 0)) {
        close(fd); // the block marker carries no bytes
        return;
    }
    auto transfer = std::make_unique<PipeTransfer>(fd, source->bytes);
    if (transfer->Pump() == PipeTransfer::State::Writing) {
        transfers.push_back(std::move(transfer));
    }
}

void WaylandSelection::Impl::Cancelled(wl_data_source* proxy) {
    // Another program took the clipboard: the copy goes once its last
    // transfer is done.
    wl_data_source_destroy(proxy);
    std::erase_if(sources, [proxy](const Source& s) { return s.proxy == proxy; });
}

void WaylandSelection::Impl::Settled(Device* device) {
    wl_callback_destroy(device->settled);
    for (wl_data_offer* offer : device->offers) {
        wl_data_offer_destroy(offer);
    }
    if (managerVersion >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION) {
        wl_data_device_release(device->proxy);
    } else {
        wl_data_device_destroy(device->proxy);
    }
    std::erase_if(devices, [device](const auto& d) { return d.get() == device; });
}

void WaylandSelection::Impl::End() {
    transfers.clear();
    for (const auto& device : devices) {
        wl_callback_destroy(device->settled);
        for (wl_data_offer* offer : device->offers) {
            wl_data_offer_destroy(offer);
        }
        wl_data_device_destroy(device->proxy);
    }
    devices.clear();
    for (const Source& source : sources) {
        wl_data_source_destroy(source.proxy);
    }
    sources.clear();
    wl_display_flush(display);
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
        impl_->requests.push_back({std::move(bytes), rectangular, found.seat, found.serial});
    }
    impl_->Wake();
}

} // namespace clipboard

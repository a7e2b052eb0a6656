/*
 * Sets up the program's own clipboard and primary selection on the toolkit's Wayland display and
 * hands offers to the serving thread. Instance makes the loop, binds the globals in one round
 * trip, builds the managers and only then starts the thread. After that, Offer and OfferPrimary
 * read the seat and serial on the caller's thread and post the protocol work to the loop. They
 * return false when that cannot be done, and the copy or selection is then left to QClipboard. At
 * exit the thread is stopped before the objects it used are destroyed.
 */
#include "clipboard/WaylandSelection.h"

#include "clipboard/ClipboardLog.h"
#include "clipboard/WaylandDataDevice.h"
#include "clipboard/WaylandPrimaryBytes.h"
#include "clipboard/WaylandPrimarySelection.h"
#include "clipboard/WaylandServingLoop.h"
#include "clipboard/WaylandToolkit.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <wayland-client.h>

#include "primary-selection-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cstring>

namespace clipboard {

namespace {

WaylandSelection* instance = nullptr;
// Set at the first attempt, whatever its outcome: a failed setup is not tried again, and a call
// after endInstance gets null instead of a new instance.
bool made = false;

void endInstance() {
    delete instance;
    instance = nullptr;
}

// The globals bound from the registry, on the serving loop's queue.
struct Globals {
    wl_data_device_manager* manager = nullptr;
    std::uint32_t managerVersion = 0;
    zwp_primary_selection_device_manager_v1* primaryManager = nullptr;
};

const wl_registry_listener RegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        auto* found = static_cast<Globals*>(data);
        // Only the first global of each interface is bound; a second announcement would otherwise
        // overwrite the pointer and leak the proxy.
        if (!found->manager && std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
            // Binding above the announced version is a protocol error, and above our own would
            // bring events not handled here: a compositor announcing 4 is bound at 3, one
            // announcing 1 at 1.
            found->managerVersion = std::min(version, DataDeviceManager::Version);
            found->manager = static_cast<wl_data_device_manager*>(wl_registry_bind(
                registry, name, &wl_data_device_manager_interface, found->managerVersion));
        } else if (!found->primaryManager &&
                   std::strcmp(interface, zwp_primary_selection_device_manager_v1_interface.name) ==
                       0) {
            found->primaryManager = static_cast<zwp_primary_selection_device_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_primary_selection_device_manager_v1_interface,
                                 std::min(version, PrimarySelectionManager::Version)));
        }
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

} // namespace

struct WaylandSelection::Impl {
    // Declared first, so that it goes last: the protocol objects below are
    // made on its queue.
    std::unique_ptr<WaylandServingLoop> loop;
    // Made, used and destroyed on the serving thread; null primary when the
    // compositor has no zwp_primary_selection_device_manager_v1.
    std::unique_ptr<DataDeviceManager> clipboard;
    // Declared before primary, which holds a reference to it, and before middleClick, whose
    // callback uses it: members are destroyed in reverse order, so it outlives both.
    std::unique_ptr<PrimaryBytes> primaryBytes;
    std::unique_ptr<PrimarySelectionManager> primary;
    // On the window's thread.
    MiddleClickWatch middleClick{[this] { primaryBytes->Fix(); }};
};

WaylandSelection* WaylandSelection::Instance() {
    if (made) {
        return instance;
    }
    made = true;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return nullptr;
    }
    const WaylandSeat toolkit = ToolkitSeat();
    if (!toolkit.display) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->loop = WaylandServingLoop::Make(toolkit.display);
    if (!impl->loop) {
        return nullptr;
    }
    Globals found;
    wl_registry* registry = wl_display_get_registry(impl->loop->Display());
    wl_registry_add_listener(registry, &RegistryListener, &found);
    // The announcements are written into found, a local of this function, so the registry is
    // destroyed right after the round trip and no later event can reach it.
    const bool answered = impl->loop->RoundTrip();
    wl_registry_destroy(registry);
    // The managers take over the bound proxies before the checks below, so that an early return
    // destroys them together with impl, ahead of the loop.
    if (found.manager) {
        impl->clipboard =
            std::make_unique<DataDeviceManager>(found.manager, found.managerVersion, *impl->loop);
    }
    impl->primaryBytes = std::make_unique<PrimaryBytes>(*impl->loop);
    if (found.primaryManager) {
        impl->primary = std::make_unique<PrimarySelectionManager>(found.primaryManager, *impl->loop,
                                                                  *impl->primaryBytes);
    }
    if (!answered) {
        qCDebug(lcClipboard) << "no Wayland selection of the program's own: the registry's"
                             << "wl_display_roundtrip_queue failed:"
                             << std::strerror(wl_display_get_error(toolkit.display));
        return nullptr;
    }
    if (!impl->clipboard) {
        qCDebug(lcClipboard) << "no Wayland selection of the program's own: the compositor"
                             << "has no wl_data_device_manager; QWaylandClipboard serves it";
        return nullptr;
    }
    // A plain pointer, since impl is moved into the instance below; the Impl itself stays at the
    // same address on the heap.
    Impl* serving = impl.get();
    // The cleanup passed here relies on clipboard being set, as checked above, while primary may
    // be null. Primary's sources go before primaryBytes is cleared: they are what adds waiting
    // readers, so none can be added after the waiting pipes are closed.
    serving->loop->Start([serving] {
        serving->clipboard->Clear();
        if (serving->primary) {
            serving->primary->Clear();
        }
        serving->primaryBytes->Clear();
    });
    instance = new WaylandSelection(std::move(impl));
    // Before QWaylandIntegration closes its connection.
    qAddPostRoutine(endInstance);
    return instance;
}

WaylandSelection::WaylandSelection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandSelection::~WaylandSelection() {
    // The serving thread ends first: everything below is its.
    impl_->loop->Stop();
}

// True means that the offer is queued, not that the compositor has accepted it. Seat and serial
// are copied into the closure now, so the serial is the one current at the time of the copy, even
// if the serving thread gets to it later.
bool WaylandSelection::Offer(std::shared_ptr<const CopiedBytes> bytes, bool rectangular) {
    const WaylandSeat toolkit = ToolkitSeat();
    if (!toolkit.seat) {
        return false;
    }
    DataDeviceManager* clipboard = impl_->clipboard.get();
    // The closure is mutable so that bytes can be moved out of it; a const capture would be copied
    // instead.
    if (!impl_->loop->Post([clipboard, toolkit, bytes = std::move(bytes), rectangular]() mutable {
            clipboard->Offer(toolkit.seat, toolkit.serial, std::move(bytes), rectangular);
        })) {
        qCDebug(lcClipboard) << "a copy goes to QClipboard: the Wayland serving thread has ended";
        return false;
    }
    return true;
}

// Clear empties the manager but leaves the pointer set, so the loop has to be asked as well
// whether its thread has ended.
bool WaylandSelection::HasPrimary() const {
    return impl_->primary != nullptr && !impl_->loop->Ended();
}

bool WaylandSelection::OfferPrimary(QObject* owner, SelectionSnapshot& snapshot) {
    const WaylandSeat toolkit = ToolkitSeat();
    if (!toolkit.seat || !impl_->primary) {
        return false;
    }
    impl_->middleClick.Install();
    // The generation is taken on this thread before the post, and only the number crosses over;
    // owner and snapshot stay here. A middle click that comes before the serving thread has run
    // the offer can thus already fix the bytes for it. If the post fails the number stays used,
    // and the next offer gets a higher one.
    const std::uint64_t generation = impl_->primaryBytes->NewOffer(owner, snapshot);
    PrimarySelectionManager* primary = impl_->primary.get();
    if (!impl_->loop->Post([primary, toolkit, generation] {
            primary->Offer(toolkit.seat, toolkit.serial, generation);
        })) {
        qCDebug(lcClipboard)
            << "the selection goes to QClipboard: the Wayland serving thread has ended";
        return false;
    }
    return true;
}

} // namespace clipboard

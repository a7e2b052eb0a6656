/*
 * Sets the primary selection through short-lived devices and passes readers' pipes on to
 * PrimaryBytes. PrimarySelectionManager::Offer makes a source for one generation and a device that
 * selects it; the listener tables lead the compositor's events back to these objects through the
 * data pointer. A source goes when it is cancelled or replaced, a device after two sync callbacks,
 * and Clear drops whatever is left.
 */
#include "clipboard/WaylandPrimarySelection.h"

#include "clipboard/WaylandMimeTypes.h"
#include "clipboard/WaylandPrimaryBytes.h"
#include "clipboard/WaylandServingLoop.h"

#include <unistd.h>
#include <wayland-client.h>

#include "primary-selection-unstable-v1-client-protocol.h"

#include <algorithm>

namespace clipboard {

namespace {

const zwp_primary_selection_source_v1_listener SourceListener = {
    [](void* data, zwp_primary_selection_source_v1*, const char* mimeType, std::int32_t fd) {
        static_cast<PrimarySource*>(data)->Send(mimeType, fd);
    },
    [](void* data, zwp_primary_selection_source_v1*) {
        static_cast<PrimarySource*>(data)->Cancelled();
    },
};

// The selection event needs no action, yet its slot must be filled: libwayland aborts on an event
// whose listener function is null.
const zwp_primary_selection_device_v1_listener DeviceListener = {
    [](void* data, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* offer) {
        static_cast<PrimaryDevice*>(data)->Offered(offer);
    },
    [](void*, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1*) {},
};

const wl_callback_listener SettledListener = {
    [](void* data, wl_callback*, std::uint32_t) { static_cast<PrimaryDevice*>(data)->Settled(); },
};

const wl_callback_listener ReleasedListener = {
    [](void* data, wl_callback*, std::uint32_t) { static_cast<PrimaryDevice*>(data)->Released(); },
};

} // namespace

// Both type names are announced before the source is passed to set_selection, which
// PrimaryDevice's constructor sends afterwards.
PrimarySource::PrimarySource(PrimarySelectionManager& manager, std::uint64_t generation)
    : manager_(manager),
      proxy_(zwp_primary_selection_device_manager_v1_create_source(manager.proxy_)),
      generation_(generation) {
    zwp_primary_selection_source_v1_add_listener(proxy_, &SourceListener, this);
    zwp_primary_selection_source_v1_offer(proxy_, Utf8Text);
    zwp_primary_selection_source_v1_offer(proxy_, PlainText);
}

PrimarySource::~PrimarySource() {
    zwp_primary_selection_source_v1_destroy(proxy_);
}

void PrimarySource::Send(const char* mimeType, int fd) {
    // A type that was not offered gets no bytes, but the descriptor is still this process's to
    // close; left open, it would keep the reader waiting for end of file.
    if (!IsText(mimeType)) {
        close(fd);
        return;
    }
    manager_.bytes_.Send(generation_, fd);
}

void PrimarySource::Cancelled() {
    // Must precede the call below, which frees generation_. The number matters: if 4 is already
    // offered when 3 is cancelled, PrimaryBytes::Fix still takes the bytes for 4.
    manager_.bytes_.Cancelled(generation_);
    manager_.cancelled(this); // destroys this
}

PrimaryOffer::~PrimaryOffer() {
    zwp_primary_selection_offer_v1_destroy(proxy_);
}

PrimaryDevice::PrimaryDevice(PrimarySelectionManager& manager, wl_seat* seat,
                             const PrimarySource& source, std::uint32_t serial)
    : manager_(manager),
      proxy_(zwp_primary_selection_device_manager_v1_get_device(manager.proxy_, seat)) {
    zwp_primary_selection_device_v1_add_listener(proxy_, &DeviceListener, this);
    zwp_primary_selection_device_v1_set_selection(proxy_, source.Proxy(), serial);
    // Requests are handled in order, so this callback's done event shows that set_selection above
    // has been processed.
    settled_ = wl_display_sync(manager.loop_.Display());
    wl_callback_add_listener(settled_, &SettledListener, this);
}

// Covers each stage of a device's life. Before Settled, settled_ is set and the destroy request is
// still to be sent; after it, released_ is set and the request is out, so only the proxy is freed,
// as a second request would name an object already destroyed.
PrimaryDevice::~PrimaryDevice() {
    offers_.clear();
    if (settled_) {
        wl_callback_destroy(settled_);
    }
    if (released_) {
        wl_callback_destroy(released_);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy_));
    } else {
        zwp_primary_selection_device_v1_destroy(proxy_);
    }
}

void PrimaryDevice::Offered(zwp_primary_selection_offer_v1* offer) {
    offers_.push_back(std::make_unique<PrimaryOffer>(offer));
}

void PrimaryDevice::Settled() {
    wl_callback_destroy(settled_);
    // Cleared so that the destructor does not destroy the callback a second time.
    settled_ = nullptr;
    // zwp_primary_selection_device_v1.destroy, the proxy kept
    // (zwp_primary_selection_device_v1_destroy would destroy it at once).
    auto* proxy = reinterpret_cast<wl_proxy*>(proxy_);
    wl_proxy_marshal_flags(proxy, ZWP_PRIMARY_SELECTION_DEVICE_V1_DESTROY, nullptr,
                           wl_proxy_get_version(proxy), 0);
    released_ = wl_display_sync(manager_.loop_.Display());
    wl_callback_add_listener(released_, &ReleasedListener, this);
}

void PrimaryDevice::Released() {
    manager_.released(this); // destroys this
}

PrimarySelectionManager::PrimarySelectionManager(zwp_primary_selection_device_manager_v1* proxy,
                                                 WaylandServingLoop& loop, PrimaryBytes& bytes)
    : proxy_(proxy), loop_(loop), bytes_(bytes) {}

PrimarySelectionManager::~PrimarySelectionManager() {
    Clear();
    zwp_primary_selection_device_manager_v1_destroy(proxy_);
}

void PrimarySelectionManager::Offer(wl_seat* seat, std::uint32_t serial, std::uint64_t generation) {
    auto source = std::make_unique<PrimarySource>(*this, generation);
    // The device's constructor sends set_selection for the new source before the old source is
    // destroyed below, so the selection is not left empty in between.
    devices_.push_back(std::make_unique<PrimaryDevice>(*this, seat, *source, serial));
    // The offer before goes now: this one has replaced it.
    source_ = std::move(source);
}

void PrimarySelectionManager::Clear() {
    devices_.clear();
    source_.reset();
}

// Compares first, so that a source other than the current one cannot remove the current offer.
void PrimarySelectionManager::cancelled(const PrimarySource* source) {
    if (source_.get() == source) {
        source_.reset();
    }
}

// Runs inside the device's own callback and frees it, so the callers touch no member afterwards.
void PrimarySelectionManager::released(const PrimaryDevice* device) {
    std::erase_if(devices_, [device](const auto& d) { return d.get() == device; });
}

} // namespace clipboard

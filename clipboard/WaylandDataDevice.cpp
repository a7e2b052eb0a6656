/*
 * Puts a copy on the Wayland clipboard and serves it to the programs that paste it. Offer makes a
 * source that lists the formats and a data device that claims the selection for it. Where the
 * protocol version has a release request, two display syncs end the device: after the first the
 * claim has been handled and the release is sent, after the second the device is destroyed. The
 * source stays until it is cancelled, replaced or cleared, and passes each request for text to the
 * serving loop with the shared bytes.
 */
#include "clipboard/WaylandDataDevice.h"

#include "clipboard/TextMimeData.h"
#include "clipboard/WaylandMimeTypes.h"
#include "clipboard/WaylandServingLoop.h"

#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <utility>

namespace clipboard {

namespace {

// libwayland calls these by their position in the struct and aborts on a null entry, so events
// that need no action still have an empty handler.
const wl_data_source_listener SourceListener = {
    [](void*, wl_data_source*, const char*) {},
    [](void* data, wl_data_source*, const char* mimeType, std::int32_t fd) {
        static_cast<DataSource*>(data)->Send(mimeType, fd);
    },
    [](void* data, wl_data_source*) { static_cast<DataSource*>(data)->Cancelled(); },
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*, std::uint32_t) {},
};

} // namespace

DataSource::DataSource(DataDeviceManager& manager, std::shared_ptr<const CopiedBytes> bytes,
                       bool rectangular)
    : manager_(manager), proxy_(wl_data_device_manager_create_data_source(manager.proxy_)),
      bytes_(std::move(bytes)) {
    wl_data_source_add_listener(proxy_, &SourceListener, this);
    wl_data_source_offer(proxy_, Utf8Text);
    wl_data_source_offer(proxy_, PlainText);
    if (rectangular) {
        wl_data_source_offer(proxy_, manager.rectangularFormat_.c_str());
    }
}

DataSource::~DataSource() {
    wl_data_source_destroy(proxy_);
}

void DataSource::Send(const char* mimeType, int fd) {
    if (!IsText(mimeType)) {
        close(fd); // the block marker carries no bytes
        return;
    }
    manager_.loop_.Transfer(fd, bytes_, "clipboard");
}

void DataSource::Cancelled() {
    manager_.cancelled(this); // destroys this
}

DataOffer::~DataOffer() {
    wl_data_offer_destroy(proxy_);
}

namespace {

const wl_data_device_listener DeviceListener = {
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        static_cast<DataDevice*>(data)->Offered(offer);
    },
    [](void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {
    },
    [](void*, wl_data_device*) {},
    [](void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    [](void*, wl_data_device*) {},
    [](void*, wl_data_device*, wl_data_offer*) {},
};

const wl_callback_listener SettledListener = {
    [](void* data, wl_callback*, std::uint32_t) { static_cast<DataDevice*>(data)->Settled(); },
};

const wl_callback_listener ReleasedListener = {
    [](void* data, wl_callback*, std::uint32_t) { static_cast<DataDevice*>(data)->Released(); },
};

} // namespace

DataDevice::DataDevice(DataDeviceManager& manager, wl_seat* seat, const DataSource& source,
                       std::uint32_t serial)
    : manager_(manager), proxy_(wl_data_device_manager_get_data_device(manager.proxy_, seat)) {
    wl_data_device_add_listener(proxy_, &DeviceListener, this);
    wl_data_device_set_selection(proxy_, source.Proxy(), serial);
    // Requests are handled in order, so this callback comes only once the compositor has dealt
    // with the claim above.
    settled_ = wl_display_sync(manager.loop_.Display());
    wl_callback_add_listener(settled_, &SettledListener, this);
}

DataDevice::~DataDevice() {
    offers_.clear();
    if (settled_) {
        wl_callback_destroy(settled_);
    }
    // Settled has already sent the release, and a second one would name an object the compositor
    // no longer has; only the proxy on this side is left to destroy.
    if (released_) {
        wl_callback_destroy(released_);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy_));
    } else if (manager_.version_ >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION) {
        wl_data_device_release(proxy_);
    } else {
        wl_data_device_destroy(proxy_);
    }
}

// The compositor introduces each offer as a new object. Its contents are not used here, but the
// proxy has to be kept so that it can be destroyed.
void DataDevice::Offered(wl_data_offer* offer) {
    offers_.push_back(std::make_unique<DataOffer>(offer));
}

void DataDevice::Settled() {
    wl_callback_destroy(settled_);
    settled_ = nullptr;
    // Without a release request the device stays in devices_ until Clear.
    if (manager_.version_ < WL_DATA_DEVICE_RELEASE_SINCE_VERSION) {
        return;
    }
    // wl_data_device.release, the proxy kept (wl_data_device_release would
    // destroy it at once).
    auto* proxy = reinterpret_cast<wl_proxy*>(proxy_);
    wl_proxy_marshal_flags(proxy, WL_DATA_DEVICE_RELEASE, nullptr, wl_proxy_get_version(proxy), 0);
    // The proxy lives until this sync is answered, so that offers sent before the compositor
    // handled the release still reach Offered and are destroyed with the device.
    released_ = wl_display_sync(manager_.loop_.Display());
    wl_callback_add_listener(released_, &ReleasedListener, this);
}

void DataDevice::Released() {
    manager_.released(this); // destroys this
}

DataDeviceManager::DataDeviceManager(wl_data_device_manager* proxy, std::uint32_t version,
                                     WaylandServingLoop& loop)
    : proxy_(proxy), version_(version), loop_(loop),
      rectangularFormat_(TextMimeData::RectangularFormat.toStdString()) {}

DataDeviceManager::~DataDeviceManager() {
    // Left to the members' own destructors, the sources and devices would go only after the
    // manager's proxy had been destroyed.
    Clear();
    wl_data_device_manager_destroy(proxy_);
}

// The new source claims the clipboard before the old one is destroyed; the other way round, the
// clipboard would be empty in between.
void DataDeviceManager::Offer(wl_seat* seat, std::uint32_t serial,
                              std::shared_ptr<const CopiedBytes> bytes, bool rectangular) {
    auto source = std::make_unique<DataSource>(*this, std::move(bytes), rectangular);
    devices_.push_back(std::make_unique<DataDevice>(*this, seat, *source, serial));
    // The offer before goes now: this one has replaced it.
    source_ = std::move(source);
}

void DataDeviceManager::Clear() {
    devices_.clear();
    source_.reset();
}

void DataDeviceManager::cancelled(const DataSource* source) {
    // Another program took the clipboard: the copy goes once its last
    // transfer is done.
    if (source_.get() == source) {
        source_.reset();
    }
}

// Erasing the entry runs the device's destructor, which finds released_ set and so sends no second
// release.
void DataDeviceManager::released(const DataDevice* device) {
    std::erase_if(devices_, [device](const auto& d) { return d.get() == device; });
}

} // namespace clipboard

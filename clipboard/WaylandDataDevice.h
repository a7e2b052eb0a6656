#pragma once
// The clipboard offered through the core protocol's wl_data_device_manager,
// one class per protocol object, each made, called and destroyed on the
// serving thread (WaylandServingLoop) only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_callback;
struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_offer;
struct wl_data_source;
struct wl_display;
struct wl_seat;

namespace clipboard {

class CopiedBytes;
class DataDeviceManager;
class WaylandServingLoop;

// A copy offered as the clipboard: each wl_data_source.send gives a reader
// its bytes through a transfer of the serving loop.
class DataSource {
public:
    DataSource(DataDeviceManager& manager, std::shared_ptr<const CopiedBytes> bytes,
               bool rectangular);
    ~DataSource(); // wl_data_source.destroy; the transfers under way go on
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    wl_data_source* Proxy() const { return proxy_; }
    // wl_data_source.send: a reader's pipe for mimeType.
    void Send(const char* mimeType, int fd);
    // wl_data_source.cancelled: another program took the clipboard.
    void Cancelled();

private:
    DataDeviceManager& manager_;
    wl_data_source* proxy_;
    std::shared_ptr<const CopiedBytes> bytes_;
};

// An offer the compositor announces on a device of the program's own:
// never read here, destroyed with its device.
class DataOffer {
public:
    explicit DataOffer(wl_data_offer* proxy) : proxy_(proxy) {}
    ~DataOffer(); // wl_data_offer.destroy
    DataOffer(const DataOffer&) = delete;
    DataOffer& operator=(const DataOffer&) = delete;

private:
    wl_data_offer* proxy_;
};

// A wl_data_device made only to set one selection: a compositor gives a
// drag to a client's newest wl_data_device, which must stay
// QWaylandDataDevice. Once the compositor has taken the selection
// (wl_display.sync), the device is released, but its proxy kept until the
// compositor has handled the release (a second sync): until then the
// compositor may still announce another program's selection on it with a
// data_offer, a new object of the compositor's, and libwayland drops events
// to a destroyed proxy unread, so that its count of the compositor's objects
// would fall behind and the next one would end the connection. A device of
// version 1 has no release: it is kept until the serving thread ends.
class DataDevice {
public:
    DataDevice(DataDeviceManager& manager, wl_seat* seat, const DataSource& source,
               std::uint32_t serial);
    ~DataDevice(); // the proxy destroyed, released first if it was not yet
    DataDevice(const DataDevice&) = delete;
    DataDevice& operator=(const DataDevice&) = delete;

    // wl_data_device.data_offer
    void Offered(wl_data_offer* offer);
    // wl_callback.done of the first sync: the compositor has taken the
    // selection, and the device is released.
    void Settled();
    // wl_callback.done of the second: the compositor has let the device go.
    void Released();

private:
    DataDeviceManager& manager_;
    wl_data_device* proxy_;
    wl_callback* settled_;
    wl_callback* released_ = nullptr; // made once the release is sent
    // Kept while the device is: the compositor's selection event names the
    // offer it has just announced, and an event naming a destroyed object of
    // the compositor's ends the connection ("unknown object").
    std::vector<std::unique_ptr<DataOffer>> offers_;
};

class DataDeviceManager {
public:
    // The highest version of wl_data_device_manager spoken here.
    static constexpr std::uint32_t Version = 3;

    DataDeviceManager(wl_data_device_manager* proxy, std::uint32_t version,
                      WaylandServingLoop& loop);
    ~DataDeviceManager(); // wl_data_device_manager.destroy, after Clear
    DataDeviceManager(const DataDeviceManager&) = delete;
    DataDeviceManager& operator=(const DataDeviceManager&) = delete;

    // Makes bytes the clipboard with the serial of seat's last input event;
    // the offer before goes (its transfers go on).
    void Offer(wl_seat* seat, std::uint32_t serial, std::shared_ptr<const CopiedBytes> bytes,
               bool rectangular);
    // Destroys the offer and the devices, when the serving thread ends.
    void Clear();

private:
    friend class DataSource;
    friend class DataDevice;
    void cancelled(const DataSource* source);
    void released(const DataDevice* device);

    wl_data_device_manager* proxy_;
    std::uint32_t version_;
    WaylandServingLoop& loop_;
    std::string rectangularFormat_;
    std::unique_ptr<DataSource> source_;
    std::vector<std::unique_ptr<DataDevice>> devices_;
};

} // namespace clipboard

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

// An offer the compositor announces on a device of the program's own (the
// selection it holds): never read here, only destroyed.
class DataOffer {
public:
    explicit DataOffer(wl_data_offer* proxy) : proxy_(proxy) {}
    ~DataOffer(); // wl_data_offer.destroy
    DataOffer(const DataOffer&) = delete;
    DataOffer& operator=(const DataOffer&) = delete;

private:
    wl_data_offer* proxy_;
};

// A wl_data_device made only to set one selection, released once the
// compositor has answered (wl_display.sync): a compositor gives a drag to a
// client's newest wl_data_device, which must stay QWaylandDataDevice.
class DataDevice {
public:
    DataDevice(DataDeviceManager& manager, wl_seat* seat, const DataSource& source,
               std::uint32_t serial);
    ~DataDevice(); // wl_data_device.release (or .destroy before version 2)
    DataDevice(const DataDevice&) = delete;
    DataDevice& operator=(const DataDevice&) = delete;

    // wl_data_device.data_offer
    void Offered(wl_data_offer* offer);
    // wl_callback.done: the compositor has taken the selection.
    void Settled();

private:
    DataDeviceManager& manager_;
    wl_data_device* proxy_;
    wl_callback* settled_;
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
    void settled(const DataDevice* device);

    wl_data_device_manager* proxy_;
    std::uint32_t version_;
    WaylandServingLoop& loop_;
    std::string rectangularFormat_;
    std::unique_ptr<DataSource> source_;
    std::vector<std::unique_ptr<DataDevice>> devices_;
};

} // namespace clipboard

#pragma once
// The memo's selection offered as the primary selection through
// zwp_primary_selection_device_manager_v1 (GNOME, KDE, sway; Weston has
// none), one class per protocol object, each made, called and destroyed on
// the serving thread (WaylandServingLoop) only. The bytes come from
// PrimaryBytes, taken on the window's thread when a reader asks.

#include <cstdint>
#include <memory>
#include <vector>

struct wl_callback;
struct wl_seat;
struct zwp_primary_selection_device_manager_v1;
struct zwp_primary_selection_device_v1;
struct zwp_primary_selection_offer_v1;
struct zwp_primary_selection_source_v1;

namespace clipboard {

class PrimaryBytes;
class PrimarySelectionManager;
class WaylandServingLoop;

// One offer of the selection: each zwp_primary_selection_source_v1.send
// gives a reader the bytes of this offer's generation.
class PrimarySource {
public:
    PrimarySource(PrimarySelectionManager& manager, std::uint64_t generation);
    ~PrimarySource(); // zwp_primary_selection_source_v1.destroy
    PrimarySource(const PrimarySource&) = delete;
    PrimarySource& operator=(const PrimarySource&) = delete;

    zwp_primary_selection_source_v1* Proxy() const { return proxy_; }
    // zwp_primary_selection_source_v1.send: a reader's pipe for mimeType.
    void Send(const char* mimeType, int fd);
    // zwp_primary_selection_source_v1.cancelled: another program took the
    // selection.
    void Cancelled();

private:
    PrimarySelectionManager& manager_;
    zwp_primary_selection_source_v1* proxy_;
    std::uint64_t generation_;
};

// An offer the compositor announces on a device of the program's own: never
// read here, destroyed with its device.
class PrimaryOffer {
public:
    explicit PrimaryOffer(zwp_primary_selection_offer_v1* proxy) : proxy_(proxy) {}
    ~PrimaryOffer(); // zwp_primary_selection_offer_v1.destroy
    PrimaryOffer(const PrimaryOffer&) = delete;
    PrimaryOffer& operator=(const PrimaryOffer&) = delete;

private:
    zwp_primary_selection_offer_v1* proxy_;
};

// A zwp_primary_selection_device_v1 made only to set one selection, and let
// go as DataDevice is: destroyed once the compositor has taken the
// selection (wl_display.sync), its proxy kept until the compositor has
// handled the destroy request (a second sync), since the compositor may
// announce another program's selection on it until then.
class PrimaryDevice {
public:
    PrimaryDevice(PrimarySelectionManager& manager, wl_seat* seat, const PrimarySource& source,
                  std::uint32_t serial);
    ~PrimaryDevice(); // the proxy destroyed, with the request if not sent yet
    PrimaryDevice(const PrimaryDevice&) = delete;
    PrimaryDevice& operator=(const PrimaryDevice&) = delete;

    // zwp_primary_selection_device_v1.data_offer
    void Offered(zwp_primary_selection_offer_v1* offer);
    // wl_callback.done of the first sync: the compositor has taken the
    // selection, and the device's destroy request is sent.
    void Settled();
    // wl_callback.done of the second: the compositor has let the device go.
    void Released();

private:
    PrimarySelectionManager& manager_;
    zwp_primary_selection_device_v1* proxy_;
    wl_callback* settled_;
    wl_callback* released_ = nullptr;
    // Kept while the device is: the compositor's selection event names the
    // offer it has just announced, and an event naming a destroyed object of
    // the compositor's ends the connection ("unknown object").
    std::vector<std::unique_ptr<PrimaryOffer>> offers_;
};

class PrimarySelectionManager {
public:
    // The protocol has one version.
    static constexpr std::uint32_t Version = 1;

    PrimarySelectionManager(zwp_primary_selection_device_manager_v1* proxy,
                            WaylandServingLoop& loop, PrimaryBytes& bytes);
    // zwp_primary_selection_device_manager_v1.destroy, after Clear
    ~PrimarySelectionManager();
    PrimarySelectionManager(const PrimarySelectionManager&) = delete;
    PrimarySelectionManager& operator=(const PrimarySelectionManager&) = delete;

    // Makes the offer of generation the primary selection with the serial
    // of seat's last input event; the offer before goes.
    void Offer(wl_seat* seat, std::uint32_t serial, std::uint64_t generation);
    // Destroys the offer and the devices, when the serving thread ends.
    void Clear();

private:
    friend class PrimarySource;
    friend class PrimaryDevice;
    void cancelled(const PrimarySource* source);
    void released(const PrimaryDevice* device);

    zwp_primary_selection_device_manager_v1* proxy_;
    WaylandServingLoop& loop_;
    PrimaryBytes& bytes_;
    std::unique_ptr<PrimarySource> source_;
    std::vector<std::unique_ptr<PrimaryDevice>> devices_;
};

} // namespace clipboard

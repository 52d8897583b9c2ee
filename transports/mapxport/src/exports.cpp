// The layer's exports: start-up and shutdown of the protocol's shared objects, and the calls
// the server makes, passed to the protocol core.
#include <ctime>
#include <memory>
#include <optional>
#include <random>

#include "core.h"
#include "knt/layers.h"
#include "plat/message.h"
#include "plat/mutex.h"
#include "plat/semaphore.h"
#include "plat/shared_memory.h"
#include "plat/wait.h"
#include "plat/window.h"
#include "service_check.h"

namespace {

// Used both to start the protocol and to end it; a start that cannot get the driver lock within 30
// seconds fails, while termination goes on without it.
constexpr int kDriverLockTimeoutMs = 30000;
// A client holds the serving lock only for a moment, to see whether a driver runs.
constexpr int kServingLockTimeoutMs = 2000;

// Owns the mapping it was made from, so destroying the view unmaps it; map() reads the bytes as a
// ConnectionMap, and create_map sized the mapping for exactly that type.
class SharedView final : public mapxport::MapView {
  public:
    explicit SharedView(plat::SharedMemory memory) : memory_(std::move(memory)) {}
    mapx::ConnectionMap& map() override {
        return *static_cast<mapx::ConnectionMap*>(memory_.data());
    }

  private:
    plat::SharedMemory memory_;
};

// The system side of Core's Host: start_protocol fills in clientPoke, Layer::close_objects closes
// it, and release_client signals it.
class PlatformHost final : public mapxport::Host {
  public:
    plat::Handle clientPoke = plat::kNoHandle;

    std::unique_ptr<mapxport::MapView> create_map(int index) override {
        // create also opens an object that already exists, which is why existed() is checked
        // below; in that case Core gets nullptr, as it would for a failure.
        auto memory = plat::SharedMemory::create(mapx::connection_map_name(index),
                                                 sizeof(mapx::ConnectionMap));
        if (!memory || memory->existed()) return nullptr;  // one that exists belongs to others
        return std::make_unique<SharedView>(std::move(*memory));
    }
    void post(KntWindow window, std::uint32_t message, std::uint32_t wparam,
              std::uint32_t lparam) override {
        plat::post_message(window, message, wparam, lparam);
    }
    void release_client() override { plat::release_semaphore(clientPoke); }
    // Each call draws a fresh word from std::random_device.
    std::uint32_t random_word() override { return random(); }
    std::uint32_t window_process(KntWindow window) override { return plat::window_process(window); }

  private:
    std::random_device random;
};

// All the layer's state, one per process through layer(). initialised turns true only once every
// object exists and the core is made; ServiceRequest and SendEvent check it before they touch area
// or core.
struct Layer {
    UdCtlTable services{};
    UdDriverVersion version{};
    plat::MessageId message = 0;
    plat::Handle driverLock = plat::kNoHandle;
    plat::Handle clientLock = plat::kNoHandle;
    plat::Handle driverPoke = plat::kNoHandle;
    plat::Handle servingLock = plat::kNoHandle;
    std::optional<plat::SharedMemory> area;
    PlatformHost host;
    std::unique_ptr<mapxport::Core> core;
    bool initialised = false;

    ~Layer();
    // Precondition: area holds a value, as it does from start_protocol's creation until
    // close_objects.
    mapx::RequestArea& request_area() const {
        return *static_cast<mapx::RequestArea*>(area->data());
    }
    void log(const char* text) const {
        if (services.UdCtlLog) services.UdCtlLog(text);
    }
    void close_objects();
};

// A function-local static, so its destructor runs when the library is unloaded or the process
// ends, and it terminates the layer if UdTransTerm was never called.
Layer& layer() {
    static Layer instance;
    return instance;
}

// Leaves kNoHandle behind, so a second close closes nothing.
void close(plat::Handle& handle) {
    if (handle != plat::kNoHandle) plat::close_handle(handle);
    handle = plat::kNoHandle;
}

// The core goes first because it holds a reference to host and owns the connections. The serving
// lock is released before its handle is closed, so a later driver's two-second wait can take it.
// Handles that were never made stay kNoHandle and are skipped.
void Layer::close_objects() {
    core.reset();
    close(host.clientPoke);
    close(driverPoke);
    close(clientLock);
    close(driverLock);
    if (servingLock != plat::kNoHandle) plat::unlock_mutex(servingLock);
    close(servingLock);
    area.reset();
}

// Takes away counts a dead driver's clients left behind, so that no stale request is served
// and no stale reply is taken for a new one.
void drain(plat::Handle semaphore) {
    // Each zero-timeout wait that succeeds takes one count; the loop ends at the first wait that
    // finds none.
    while (plat::wait_for_handle(semaphore, 0)) {
    }
}

enum class Start { serving, other_driver, failed };

// The order matters. The driver lock keeps starting and ending drivers apart, then the named
// objects are created or opened, and only after that does the serving lock show whether another
// driver is alive. Objects made before a failure stay in l for close_objects.
Start start_protocol(Layer& l) {
    l.driverLock = plat::create_mutex(mapx::kDriverLock);
    if (l.driverLock == plat::kNoHandle) return Start::failed;
    // Abandoned means the last holder died while holding the lock; the lock is still ours then.
    const plat::LockResult locked = plat::lock_mutex(l.driverLock, kDriverLockTimeoutMs);
    if (locked != plat::LockResult::acquired && locked != plat::LockResult::abandoned)
        return Start::failed;
    // Releases the driver lock on every return below, and also when an exception leaves.
    struct Unlock {
        plat::Handle lock;
        ~Unlock() { plat::unlock_mutex(lock); }
    } unlock{l.driverLock};

    // An area that clients still have mapped is opened rather than made, so it may still hold the
    // stamp of a driver that died.
    l.area = plat::SharedMemory::create(mapx::kRequestAreaName, sizeof(mapx::RequestArea));
    l.clientLock = plat::create_mutex(mapx::kClientLock);
    // Both pokes start at 0 and never count above 1.
    l.driverPoke = plat::create_semaphore(mapx::kDriverPoke, 0, 1);
    l.host.clientPoke = plat::create_semaphore(mapx::kClientPoke, 0, 1);
    l.servingLock = plat::create_mutex(mapx::kServingLock);
    if (!l.area || l.clientLock == plat::kNoHandle || l.driverPoke == plat::kNoHandle ||
        l.host.clientPoke == plat::kNoHandle || l.servingLock == plat::kNoHandle)
        return Start::failed;

    // A driver that serves holds the serving lock for its whole life; the kernel frees it when
    // that driver dies, so a stamp without its holder is left over and is taken over.
    const plat::LockResult serving = plat::lock_mutex(l.servingLock, kServingLockTimeoutMs);
    // A timeout means a live process holds the serving lock, that is, another serving driver; the
    // handle is closed without an unlock because it was never taken.
    if (serving == plat::LockResult::timeout) {
        close(l.servingLock);
        return Start::other_driver;
    }
    if (serving == plat::LockResult::failed) {
        close(l.servingLock);
        return Start::failed;
    }
    mapx::RequestArea& area = l.request_area();
    const std::uint32_t previous = mapx::load(area.stamp);
    if (previous != 0) {
        l.log("mapxport: Found the stamp of a driver that ended; serving in its place\n");
        drain(l.driverPoke);
        drain(l.host.clientPoke);
    }
    // Clients tell a new driver by its stamp, so it differs from the one it replaces even when
    // the old driver died within the same second; 0 means no driver.
    auto stamp = static_cast<std::uint32_t>(std::time(nullptr));
    // Example: previous is 0xFFFFFFFF and the time is the same, so ++ wraps to 0 and the next line
    // makes it 1. A time of 0 with a previous stamp of 1 becomes 2.
    if (stamp == previous) ++stamp;
    if (stamp == 0) stamp = previous == 1 ? 2u : 1u;
    // Code and length are cleared before the stamp is written, so a client that sees the new stamp
    // finds no leftover request.
    mapx::store(area.code, 0);
    mapx::store(area.length, 0u);
    mapx::store(area.stamp, stamp);
    return Start::serving;
}

// The stamp is zeroed first, under the driver lock, so clients see no driver before the windows
// are told. A failed lock does not stop the shutdown, and the lock is released only if it was
// taken.
void terminate_layer() {
    Layer& l = layer();
    if (l.initialised) {
        const plat::LockResult locked = plat::lock_mutex(l.driverLock, kDriverLockTimeoutMs);
        mapx::store(l.request_area().stamp, 0u);
        if (l.core) l.core->shut_down();
        if (locked == plat::LockResult::acquired || locked == plat::LockResult::abandoned)
            plat::unlock_mutex(l.driverLock);
        l.close_objects();
        l.initialised = false;
    }
    // Logged even when the layer was not running.
    l.log("mapxport: Kinetra 8.0 transport layer terminated\n");
}

// The library is unloaded or the process ends without UdTransTerm.
Layer::~Layer() {
    if (initialised) terminate_layer();
}

}  // namespace

// A null info is handed back untouched. The name is copied with its terminator, and the
// static_assert keeps it within the buffer.
KNT_EXPORT UdTransInfo* UdTransGetInfo(UdTransInfo* info) {
    if (!info) return info;
    info->protocol = KNT_PROTOCOL_SHARED_MEMORY;
    info->group = 2;
    info->eventMask = KNT_MASK_STANDARD;
    if (info->name) {
        constexpr char name[] = "Kinetra 8.0";
        static_assert(sizeof name <= KNT_TRANSPORT_NAME_SIZE);
        for (std::size_t i = 0; i < sizeof name; ++i) info->name[i] = name[i];
    }
    return info;
}

// *failed stays 1 on every path except success, and a null failed pointer is replaced by a local.
// A missing UdCtlLog, or a second call while running, is refused before anything is made, because
// check_services needs UdCtlLog.
KNT_EXPORT KntHandle UdTransInit(const UdCtlTable* services, const UdDriverVersion* version,
                                 const char* const*, std::uint32_t*, std::int32_t* failed) {
    std::int32_t ignored = 0;
    if (!failed) failed = &ignored;
    *failed = 1;
    Layer& l = layer();
    if (!services || !services->UdCtlLog || l.initialised) return plat::kNoHandle;
    try {
        if (!mapxport::check_services(*services)) return plat::kNoHandle;
        l.services = *services;
        // A null version falls back to knt_driver_version().
        l.version = version ? *version : knt_driver_version();
        l.message = plat::register_message(mapx::kMessageName);
        // A message number of 0 means registration failed, and the protocol is not started.
        const Start start = l.message != 0 ? start_protocol(l) : Start::failed;
        if (start == Start::failed) {
            l.close_objects();
            l.log("mapxport: Memory map failed to initialize\n");
            l.log("mapxport: Could not initialize driver-side memory map\n");
            return plat::kNoHandle;
        }
        if (start == Start::other_driver) {
            l.close_objects();
            l.log("mapxport: Could not get a Kinetra 8.0 wait handle\n");
            return plat::kNoHandle;
        }
        l.core = std::make_unique<mapxport::Core>(l.host, l.services, l.version, l.message);
        l.initialised = true;
        l.log("mapxport: Memory map loaded successfully\n");
        *failed = 0;
        // The driver poke, the semaphore that clients release after writing a request.
        return l.driverPoke;
    } catch (...) {
        l.close_objects();
        l.log("mapxport: Memory map failed to initialize\n");
        return plat::kNoHandle;
    }
}

KNT_EXPORT void UdTransTerm() {
    try {
        terminate_layer();
    } catch (...) {
    }
}

// Any exception from serve is reported as out of memory.
KNT_EXPORT std::int32_t UdTransServiceRequest() {
    Layer& l = layer();
    if (!l.initialised) return UD_UNINITIALIZED;
    try {
        l.core->serve(l.request_area());
        return UD_OK;
    } catch (...) {
        l.log("mapxport: Request failed: out of memory\n");
        return UD_OUT_OF_MEMORY;
    }
}

KNT_EXPORT std::int32_t UdTransSendEvent(UdAppHandle* app, KntEvent* event) {
    Layer& l = layer();
    if (!l.initialised) return UD_UNINITIALIZED;
    if (!event) return UD_BAD_VALUE;
    try {
        return l.core->send_event(app, *event);
    } catch (...) {
        return UD_INTERNAL_ERROR;
    }
}

// Every handle is reported as valid.
KNT_EXPORT std::int32_t UdTransIsValidHdl(UdAppHandle*) {
    layer().log("mapxport: UdTransIsValidHdl request\n");
    return 1;
}

// Before initialisation no core exists, so this only logs; afterwards the core drops the
// application's connections.
KNT_EXPORT void UdTransCloseHdl(UdAppHandle* app) {
    Layer& l = layer();
    l.log("mapxport: UdTransClose request made\n");
    if (l.core) l.core->close_app(app);
}

/*
 * Carries out the client's half of the driver's request cycle over a named shared request area,
 * named mutexes and two semaphores. connect maps the area, records the driver's stamp and probes
 * the serving lock before it opens the client lock and the poke semaphores. call serialises
 * requests under the client lock, writes one request into the area, releases the driver's
 * semaphore, and waits in slices for the client's, checking between slices that the same driver
 * still serves. The recorded stamp ties a Channel to one driver run: once the stamp differs, calls
 * answer MX_NO_DRIVER.
 */
#include "channel.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "mxappdll.h"
#include "plat/mutex.h"
#include "plat/semaphore.h"
#include "plat/wait.h"

namespace mxclient {
namespace {

// All values are milliseconds. Replies are awaited in 100 ms slices against a 5000 ms limit; the
// answer to an abandoned request gets 250 ms.
constexpr int kLockTimeoutMs = 5000;
constexpr int kReplySliceMs = 100;
constexpr int kReplyTimeoutMs = 5000;
constexpr int kAbandonedReplyMs = 250;

mapx::RequestArea& area_of(const plat::SharedMemory& memory) {
    return *static_cast<mapx::RequestArea*>(memory.data());
}

// Takes every pending count of the semaphore without blocking.
void drain(plat::Handle semaphore) {
    while (plat::wait_for_handle(semaphore, 0)) {
    }
}

}  // namespace

// Probes with a zero timeout: a timeout means another process holds the lock, so a driver serves.
// A probe that takes the lock, even an abandoned one, means none does, and the lock is given back
// at once.
bool driver_serving(plat::Handle servingLock) {
    const plat::LockResult probe = plat::lock_mutex(servingLock, 0);
    if (probe == plat::LockResult::timeout) return true;
    if (probe == plat::LockResult::acquired || probe == plat::LockResult::abandoned)
        plat::unlock_mutex(servingLock);
    return false;
}

// status starts as MX_NO_DRIVER, so every early return reports it. A stamp of 0 counts as no
// driver.
std::optional<Channel> Channel::connect(std::int32_t& status) {
    status = MX_NO_DRIVER;
    Channel channel;
    channel.area_ = plat::SharedMemory::open(mapx::kRequestAreaName, sizeof(mapx::RequestArea));
    if (!channel.area_ || channel.area_->size() < sizeof(mapx::RequestArea)) return std::nullopt;
    channel.stamp_ = mapx::load(area_of(*channel.area_).stamp);
    channel.servingLock_ = plat::create_mutex(mapx::kServingLock);
    if (channel.stamp_ == 0 || channel.servingLock_ == plat::kNoHandle ||
        !driver_serving(channel.servingLock_))
        return std::nullopt;
    channel.clientLock_ = plat::create_mutex(mapx::kClientLock);
    channel.driverPoke_ = plat::open_semaphore(mapx::kDriverPoke);
    channel.clientPoke_ = plat::open_semaphore(mapx::kClientPoke);
    if (channel.clientLock_ == plat::kNoHandle || channel.driverPoke_ == plat::kNoHandle ||
        channel.clientPoke_ == plat::kNoHandle)
        return std::nullopt;
    status = MX_OK;
    return channel;
}

// Delegates to move assignment; the handles start as kNoHandle, so close_handles there closes
// nothing.
Channel::Channel(Channel&& other) noexcept {
    *this = std::move(other);
}

// The source is left with no area and no handles, so each handle is closed by exactly one
// destructor.
Channel& Channel::operator=(Channel&& other) noexcept {
    if (this == &other) return *this;
    close_handles();
    area_ = std::move(other.area_);
    other.area_.reset();
    stamp_ = other.stamp_;
    clientLock_ = std::exchange(other.clientLock_, plat::kNoHandle);
    driverPoke_ = std::exchange(other.driverPoke_, plat::kNoHandle);
    clientPoke_ = std::exchange(other.clientPoke_, plat::kNoHandle);
    servingLock_ = std::exchange(other.servingLock_, plat::kNoHandle);
    return *this;
}

Channel::~Channel() {
    close_handles();
}

void Channel::close_handles() {
    for (plat::Handle* handle : {&clientLock_, &driverPoke_, &clientPoke_, &servingLock_}) {
        if (*handle != plat::kNoHandle) plat::close_handle(*handle);
        *handle = plat::kNoHandle;
    }
}

// Alive only while the area is mapped, its stamp still equals the one read at connect, and someone
// holds the serving lock.
bool Channel::driver_alive() const {
    return area_ && mapx::load(area_of(*area_).stamp) == stamp_ && driver_serving(servingLock_);
}

void Channel::recover_abandoned() {
    // Its poke still pending: take it back, so the driver does not serve a half-written
    // request. Otherwise the driver may be answering it right now: let that answer pass.
    if (!plat::wait_for_handle(driverPoke_, 0))
        plat::wait_for_handle(clientPoke_, kAbandonedReplyMs);
}

std::int32_t Channel::call(std::int32_t code, std::span<const std::uint8_t> data, Reply* reply) {
    if (data.size() > mapx::kDataSize) return MX_BAD_VALUE;
    const plat::LockResult locked = plat::lock_mutex(clientLock_, kLockTimeoutMs);
    if (locked == plat::LockResult::timeout) return MX_NO_RESPONSE;
    if (locked == plat::LockResult::failed) return MX_INTERNAL_ERROR;
    // Releases the client lock on every return below, including the early error returns.
    struct Unlock {
        plat::Handle lock;
        ~Unlock() { plat::unlock_mutex(lock); }
    } unlock{clientLock_};
    // An abandoned lock is still acquired; the dead client's request is dealt with before ours is
    // written.
    if (locked == plat::LockResult::abandoned) recover_abandoned();

    mapx::RequestArea& area = area_of(*area_);
    // Checked under the lock, so a changed stamp stops the request before anything is written.
    if (mapx::load(area.stamp) != stamp_) return MX_NO_DRIVER;
    drain(clientPoke_);  // an answer meant for a client that gave up waiting
    std::copy(data.begin(), data.end(), area.data);
    mapx::store(area.length, static_cast<std::uint32_t>(data.size()));
    mapx::store(area.replyWanted, reply ? 1 : 0);
    mapx::store(area.code, code);
    plat::release_semaphore(driverPoke_);  // a count left pending serves this request as well

    // Each failed slice checks liveness, then the limit. waited reaches 5000 after 50 slices, so
    // the 51st failed slice returns MX_NO_RESPONSE, about 5.1 s in all.
    for (int waited = 0; !plat::wait_for_handle(clientPoke_, kReplySliceMs);
         waited += kReplySliceMs) {
        if (!driver_alive()) return MX_NO_DRIVER;
        if (waited >= kReplyTimeoutMs) return MX_NO_RESPONSE;
    }
    if (!reply) return MX_OK;
    // The driver's status comes back in the code word. Only kReplyPresent carries data, and the
    // length is clamped to kDataSize before the copy.
    reply->status = mapx::load(area.code);
    reply->length = std::min<std::uint32_t>(mapx::load(area.length), mapx::kDataSize);
    if (reply->status != mapx::kReplyPresent) reply->length = 0;
    std::memcpy(reply->data.data(), area.data, reply->length);
    return MX_OK;
}

}  // namespace mxclient

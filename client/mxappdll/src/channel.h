// The client's side of the request cycle: take "KinetraAppLock", fill the request area, poke
// the driver, wait for its answer. Also tells whether a driver serves at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "mapx/protocol.h"
#include "plat/handle.h"
#include "plat/shared_memory.h"

namespace mxclient {

struct Reply {
    std::int32_t status = 0;  // the code word: 1 reply present, negative an error
    std::uint32_t length = 0;
    std::array<std::uint8_t, mapx::kDataSize> data{};
};

class Channel {
  public:
    // Opens the driver's objects; nullopt with `status` MX_NO_DRIVER when no driver serves.
    static std::optional<Channel> connect(std::int32_t& status);

    Channel(Channel&& other) noexcept;
    Channel& operator=(Channel&& other) noexcept;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel();

    // One request; with `reply` the driver's reply is waited for and copied. A library status:
    // MX_OK, MX_NO_DRIVER (the driver ended or was replaced), MX_NO_RESPONSE.
    std::int32_t call(std::int32_t code, std::span<const std::uint8_t> data, Reply* reply);

    // Whether the driver that served at connect() still does.
    bool driver_alive() const;

  private:
    Channel() = default;
    void close_handles();
    // A client died holding the lock: its request must not be answered to us.
    void recover_abandoned();

    std::optional<plat::SharedMemory> area_;
    std::uint32_t stamp_ = 0;
    plat::Handle clientLock_ = plat::kNoHandle;
    plat::Handle driverPoke_ = plat::kNoHandle;
    plat::Handle clientPoke_ = plat::kNoHandle;
    plat::Handle servingLock_ = plat::kNoHandle;
};

// Whether some driver holds the serving lock now.
bool driver_serving(plat::Handle servingLock);

}  // namespace mxclient

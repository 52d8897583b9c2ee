// The INI-style status text a client asks for with request 0.
#pragma once

#include <cstdint>
#include <string>

namespace velx {

std::string status_text(std::uint32_t pulsePeriod, std::uint32_t buttonWord);

}  // namespace velx

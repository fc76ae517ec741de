#pragma once

// The offline race's two bikes by name: in a race against the computer "ZelvoPolice Bike" is the
// computer's and "ZelvoPolice Bike (1)" the rider's; a solo ride keeps only the first, ridden by
// the rider.

namespace moto::race {

inline constexpr const char* kComputerBike = "ZelvoPolice Bike";
inline constexpr const char* kRiderBike = "ZelvoPolice Bike (1)";

}  // namespace moto::race

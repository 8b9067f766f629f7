// The first byte of every datagram request, shared by the services that
// answer them and the test sequence that sends them.
#pragma once

inline constexpr char kVersionRequestCode = 'v';  // the version, to either service
inline constexpr char kStartRequestCode =
    'l';  // TessSvcA: start TessSvcB from the path that follows
inline constexpr char kLoadRequestCode = 'L';  // TessSvcB: load the driver at the path that follows

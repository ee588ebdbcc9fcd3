#pragma once

namespace cardora {

// The threads of Qt's pool a helper scales and converts a picture on,
// started before its wall. A fixed number, never one a processor: each costs
// a stack in the decode's memory limit, and a scale or conversion of one
// picture is bound by memory's speed, which a few threads already use up.
// A picture read on 8 processors is then read on 1 or 256 alike.
inline constexpr int pictureHelperDecodingThreads = 4;

// The most tasks a helper in a user namespace of its own may hold: its
// first thread and its pool, with room for what a library may start.
inline constexpr int pictureHelperTaskBound = 64 + pictureHelperDecodingThreads;

} // namespace cardora

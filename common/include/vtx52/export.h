// Symbol visibility for the C entry points each library exports.
#pragma once

#define VTX52_EXPORT extern "C" __attribute__((visibility("default")))

// Visibility of the C++ functions the printer interface library offers beside its C entries.
#pragma once

#define VTX52_UI_API __attribute__((visibility("default")))

// Device-change notifications: the library posts WM_DEVICECHANGE to the registered window when
// a spectrometer arrives or is removed.
#pragma once

#include <cstdint>

constexpr uint32_t WM_DEVICECHANGE = 0x0219;

// WParam of WM_DEVICECHANGE
constexpr intptr_t DBT_DEVICEARRIVAL = 0x8000;
constexpr intptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;

// DEV_BROADCAST_HDR::dbch_devicetype of a device interface
constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

// LParam of WM_DEVICECHANGE points to this header; the library keeps it alive while loaded.
struct DEV_BROADCAST_HDR {
    uint32_t dbch_size;
    uint32_t dbch_devicetype;
    uint32_t dbch_reserved;
};
static_assert(sizeof(DEV_BROADCAST_HDR) == 12);

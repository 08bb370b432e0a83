// Control interface of the simulated MX7730 library, for tests and demonstrations.
//
// It changes the simulated world around the board: which spectrometers are plugged in, faults
// to inject, trigger pulses, how fast time runs, the noise seed and where the EEPROM images
// live. It never stands in for the MXS_ operations; a program under test still goes through
// those. Every function may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

#if defined(MX7730_BUILDING_LIBRARY)
#define MX7730_SIM_API __attribute__((visibility("default")))
#else
#define MX7730_SIM_API
#endif

namespace mx7730sim {

// How the board is reached: MXS_Init(0) opens Usb, MXS_Init(-1) opens Serial, None answers
// neither.
enum class Port { Usb, Serial, None };

// Back to the configuration the environment gives (README.md): every measurement stopped and
// every device deactivated without a message, communication closed, the registered window
// forgotten, injected errors cleared, and the devices attached anew from their EEPROM images.
MX7730_SIM_API void reset();

// Plugs in a spectrometer (serial: 1 to 10 of A-Z a-z 0-9 _ -; detector code 1 to 18;
// 1 to 4096 pixels) and posts the arrival to the registered window while communication is open.
// False when the arguments are invalid or the serial is already attached.
MX7730_SIM_API bool attachDevice(const std::string &serial, uint8_t detectorCode, uint16_t pixels);

// Unplugs a spectrometer: a running measurement ends with one failure message (CodeDeviceGone),
// its handle answers CodeDeviceGone from then on, other processes on the state folder may
// activate it, and the removal is posted to the registered window while communication is open.
// False when no such device is attached.
MX7730_SIM_API bool detachDevice(const std::string &serial);

// Another application holds (or releases) the device: it is listed with status 3 and cannot be
// activated.
MX7730_SIM_API bool setInUseByOther(const std::string &serial, bool inUse);

// Lists the device with this status byte whatever its state (any value, also beyond 0..3);
// status < 0 lists the true state again. A device listed with a forced status other than 1 cannot
// be activated.
MX7730_SIM_API bool forceListedStatus(const std::string &serial, int status);

// The next `calls` calls of `operation` ("MXS_Activate" or "Activate", ...) fail with `code`
// and do nothing; calls = 0 makes every call fail until cleared. MXS_Activate fails with
// InvalidDeviceHandle whatever the code. MXS_StopMeasure, MXS_Deactivate and MXS_Done still do
// their work and only answer the code. "Measurement" makes the next spectra of running
// measurements fail: each is reported with WParam = code and yields no data.
MX7730_SIM_API void injectError(const std::string &operation, int32_t code, int calls);
MX7730_SIM_API void clearInjectedErrors();

// Pulses on the external trigger input of every device. A pulse that arrives while a spectrum
// is being taken is kept and starts the next one.
MX7730_SIM_API void sendTriggerPulses(int count = 1);

// Spectra the device's current or last run discarded because they were not fetched in time:
// beyond 64 unread ones the oldest goes, and a RAM measurement replaces the spectra stored by
// the one before. Counted from the start of the run; -1 when no such device is attached.
MX7730_SIM_API int64_t droppedSpectra(const std::string &serial);

// MXS_GetScopeData calls on the device that found no spectrum to hand out, since it was
// attached; -1 when no such device is attached.
MX7730_SIM_API int64_t emptyFetches(const std::string &serial);

// Rate of the simulated trigger source on the external input, in pulses per simulated second;
// 0 switches it off so that only sendTriggerPulses triggers.
MX7730_SIM_API void setTriggerRate(double hertz);

// Real durations are simulated durations times this factor (0.01 runs 100 times faster).
// Device time stamps stay in simulated time. Takes effect at the next MXS_Measure.
MX7730_SIM_API bool setTimeScale(double scale);

// Makes the noise reproducible: after this call each device's runs draw the same noise as after
// any other call with the same seed.
MX7730_SIM_API void setNoiseSeed(uint64_t seed);

// Folder of the EEPROM images (one file per serial) and of the locks that make the processes
// using it one board. The attached devices reload their records from it, and the activated
// ones are held there for the other processes from then on.
MX7730_SIM_API void setStateFolder(const std::string &path);
MX7730_SIM_API std::string stateFolder();

MX7730_SIM_API void setPort(Port port);

}  // namespace mx7730sim

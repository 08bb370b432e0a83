// One simulated spectrometer: its detector and optics, its EEPROM record, its inputs and
// outputs, and its acquisition. Callers hold the board's lock; only the acquisition's own
// thread runs beside them.
#pragma once

#include "acquisition.h"
#include "eeprom_record.h"
#include "io_panel.h"
#include "mx7730.h"
#include "sim_config.h"
#include "spectrum_model.h"

#include <memory>
#include <optional>
#include <string>

namespace mx7730sim {

// Spectra the board's RAM holds: 4 Mi pixel values, divided by the pixels of the range.
constexpr uint32_t RamPixelCapacity = 4u * 1024u * 1024u;
constexpr uint32_t MaxAverages = 65535;
// Share of an exposure that a TCD1304 read without prescan carries into the next spectrum.
constexpr double ImageLagWithoutPrescan = 0.03;

class Device {
public:
    Device(const DeviceDescription &description, const std::string &stateFolder, uint64_t ioSeed,
           uint8_t shutterOutput, const Defects &defects, FaultInjector &faults);

    const std::string &serial() const { return m_serial; }
    uint8_t detectorCode() const { return m_bench.detectorCode; }
    uint16_t pixels() const { return m_bench.pixels; }

    // Status of the device itself (who holds it), apart from activation by this application.
    bool inUseByOther = false;
    int forcedStatus = -1;   // < 0: none
    uint64_t runsSinceSeed = 0;

    // The EEPROM record. storeRecord reads the length from the given record first and takes
    // RecordLength bytes only when it matches; the image on disk is replaced atomically.
    const RecordImage &record() const { return m_record; }
    int32_t storeRecord(const uint8_t *record);
    // Loads the image from the folder; a missing one starts from the factory record, a damaged
    // one is kept beside and replaced by it (and reported on stderr).
    void loadRecord(const std::string &stateFolder);

    int32_t prepare(const MeasurementSettings &settings);
    // triggerHz: the external trigger source, pulses per simulated second of `clock`; 0 = off.
    int32_t measure(MessageWindow *window, int16_t count, const DeviceClock &clock, double triggerHz,
                    uint64_t noiseSeed);
    void stopMeasurement() { m_acquisition.stop(); }
    // Unplugged: a running measurement ends with one failure message.
    void unplug() { m_acquisition.endWithDeviceGone(); }
    Acquisition &acquisition() { return m_acquisition; }

    int32_t setPrescan(bool on);
    IoPanel &io() { return m_io; }

private:
    std::string m_serial;
    OpticalBench m_bench;
    std::string m_recordPath;
    RecordImage m_record;
    IoPanel m_io;
    bool m_prescan = false;
    Defects m_defects;
    std::optional<MeasurementSettings> m_prepared;
    std::shared_ptr<const SpectrumShape> m_shape;
    Acquisition m_acquisition;   // last: stopped before the rest goes away
};

}  // namespace mx7730sim

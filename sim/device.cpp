/*
 * Ties one simulated spectrometer together. Construction builds the optical bench and then fills
 * the record from the state folder, or from factory values when no good image is there. prepare()
 * checks the settings and turns them into a constant shape; measure() joins that shape with the
 * shutter, trigger, lag and clock of the moment into a plan and hands it to the acquisition. So
 * one prepare() must have succeeded before measure(), and both are refused while a run is going.
 */
#include "device.h"

#include "eeprom_file.h"
#include "mx7730_sim_codes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace mx7730sim {

namespace {

// setPrescan() accepts only this detector code, and measure() adds the image lag without prescan
// only for it.
constexpr uint8_t Tcd1304 = 5;

}  // namespace

Device::Device(const DeviceDescription &description, const std::string &stateFolder, uint64_t ioSeed,
               uint8_t shutterOutput, const Defects &defects, FaultInjector &faults)
    : inUseByOther(description.inUseByOther),
      m_serial(description.serial),
      m_bench(makeOpticalBench(description.detectorCode, description.pixels, description.serial, defects)),
      m_io(ioSeed, shutterOutput, defects),
      m_defects(defects),
      m_acquisition(faults)
{
    // Done in the body because the path needs m_serial and the factory record needs m_bench, both
    // built by then.
    loadRecord(stateFolder);
}

void Device::loadRecord(const std::string &stateFolder)
{
    m_recordPath = recordFilePath(stateFolder, m_serial);
    switch (loadRecordFile(m_recordPath, m_record)) {
    case LoadOutcome::Loaded:
        return;
    case LoadOutcome::Missing:
        m_record = factoryRecord(m_serial, detectorCode(), pixels());
        return;
    case LoadOutcome::Damaged: {
        const Replacement replaced =
            replaceDamagedRecordFile(m_recordPath, factoryRecord(m_serial, detectorCode(), pixels()), m_record);
        // Missing ends here too: m_record then holds the factory record, but no file is written.
        if (replaced.found != LoadOutcome::Damaged)
            return;   // another process replaced it first
        // Also the case when the image lock could not be taken, since `found` then keeps its
        // default, Damaged.
        if (replaced.keptAs.empty()) {
            std::fprintf(stderr, "mx7730 simulator: EEPROM image %s is damaged; the factory record is used, "
                         "the image is left as it is: %s\n", m_recordPath.c_str(), replaced.error.c_str());
            return;
        }
        std::fprintf(stderr, "mx7730 simulator: EEPROM image %s is damaged; kept as %s, the factory record replaces it\n",
                     m_recordPath.c_str(), replaced.keptAs.c_str());
        // A kept image together with an error means that writing the replacement failed; m_record
        // holds the factory record all the same.
        if (!replaced.error.empty())
            std::fprintf(stderr, "mx7730 simulator: %s\n", replaced.error.c_str());
        return;
    }
    }
}

int32_t Device::storeRecord(const uint8_t *record)
{
    uint16_t length = 0;
    // Copied bytewise, as the caller's buffer need not be aligned for a uint16_t.
    std::memcpy(&length, record + offsetof(DeviceParameters, StructureLength), sizeof(length));
    if (length != RecordLength)
        return CodeInvalidRecord;
    RecordImage image(record, record + RecordLength);
    std::string error;
    // The disk comes first: if saving fails, m_record still holds the old record and agrees with
    // the old file.
    if (!saveRecordFile(m_recordPath, image, error)) {
        std::fprintf(stderr, "mx7730 simulator: %s\n", error.c_str());
        return CodeStorageFailed;
    }
    m_record = std::move(image);
    return CodeSuccess;
}

// Returns the code of the first check that fails. m_shape and m_prepared change only after every
// check has passed, so a refused call leaves the previous preparation in force.
int32_t Device::prepare(const MeasurementSettings &s)
{
    if (m_acquisition.running())
        return CodeMeasurementRunning;
    // Both ends are inclusive: with 2048 pixels the highest StopPixel is 2047. The two tests
    // together also bound StartPixel.
    if (s.StartPixel > s.StopPixel || s.StopPixel >= pixels())
        return CodeInvalidPixelRange;
    const DetectorTraits &traits = detectorTraits(detectorCode());
    // Compared as the single-precision value the record carries: 0.01f is a little below 0.01.
    const float integration = s.IntegrationTime;
    // NaN compares false with both limits, so isfinite() is what refuses it.
    if (!std::isfinite(integration) || integration < static_cast<float>(traits.minIntegrationMs) ||
        integration > static_cast<float>(traits.maxIntegrationMs))
        return CodeInvalidIntegrationTime;
    if (s.NrOfAverages == 0 || s.NrOfAverages > MaxAverages)
        return CodeInvalidAverages;
    if (s.DarkCorrection.Enable > 1 || s.DarkCorrection.HistPercent > 100 || s.Trigger.Mode > 1 ||
        s.Trigger.Source > 1 || s.Trigger.Type > 1 || s.Smoothing.SmoothPix > MaxPixels)
        return CodeInvalidSetting;
    const uint32_t rangePixels = uint32_t(s.StopPixel - s.StartPixel) + 1;
    // Multiplied in 64 bits so that the product cannot wrap. A range of 2048 pixels has room for
    // 4194304 / 2048 = 2048 spectra.
    if (uint64_t(s.Control.RamSpectra) * rangePixels > RamPixelCapacity)
        return CodeRamCapacity;

    ShapeSettings shape;
    shape.startPixel = s.StartPixel;
    shape.stopPixel = s.StopPixel;
    shape.integrationMs = integration;
    shape.averages = s.NrOfAverages;
    shape.darkCorrection = s.DarkCorrection.Enable == 1;
    shape.darkPercent = s.DarkCorrection.HistPercent;
    shape.smoothPixels = s.Smoothing.SmoothPix;
    m_shape = std::make_shared<const SpectrumShape>(prepareShape(m_bench, shape));
    // Set after m_shape, so whenever measure() finds m_prepared filled there is a shape to go with
    // it.
    m_prepared = s;
    return CodeSuccess;
}

int32_t Device::measure(MessageWindow *window, int16_t count, const DeviceClock &clock, double triggerHz,
                        uint64_t noiseSeed)
{
    if (m_acquisition.running())
        return CodeMeasurementRunning;
    if (!m_prepared)
        return CodeNotPrepared;
    const MeasurementSettings &s = *m_prepared;
    RunPlan plan;
    plan.shape = m_shape;
    plan.shutterClosed = m_io.shutter();
    plan.window = window;
    plan.count = count;
    plan.ramSpectra = s.Control.RamSpectra;
    plan.spectrumSeconds = spectrumSeconds(detectorTraits(detectorCode()), pixels(), s);
    plan.hardwareTrigger = s.Trigger.Mode == 1;
    plan.triggerHz = triggerHz;
    // The two lags add up: a TCD1304 without prescan and a lagPercent of 2 gives 0.03 + 0.02 =
    // 0.05.
    plan.lagFraction = (detectorCode() == Tcd1304 && !m_prescan ? ImageLagWithoutPrescan : 0.0) +
                       m_defects.lagPercent / 100.0;
    plan.dropFraction = m_defects.dropPercent / 100.0;
    plan.noiseSeed = noiseSeed;
    plan.clock = clock;
    return m_acquisition.start(plan);
}

int32_t Device::setPrescan(bool on)
{
    if (detectorCode() != Tcd1304)
        return CodeNotSupported;
    // A running measurement keeps the mode it started with.
    m_prescan = on;
    return CodeSuccess;
}

}  // namespace mx7730sim

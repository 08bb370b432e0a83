/*
 * Builds the record a new device starts with and reads single facts back from stored ones.
 * factoryRecord() fills a DeviceParameters from the detector's traits, its wavelength polynomial
 * and its optical bench, copies it to the front of a byte image and puts the library's tail behind
 * it. The readers copy fields out by their offset in DeviceParameters, so the memory layout of
 * that struct is also the stored format, and changing it changes how existing images are read.
 */
#include "eeprom_record.h"

#include "lamp.h"
#include "mx7730.h"
#include "spectrum_model.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace mx7730sim {

// Strictly greater, so that there is room for a tail.
static_assert(RecordLength > sizeof(DeviceParameters) && RecordLength <= MaximumParameterRecordSize);

namespace {

constexpr char TailSignature[] = "MX7730-SIM";   // 11 bytes with its NUL

// Copied into the image as raw bytes, so the order and size of its fields are part of the stored
// format.
struct RecordTail {
    char signature[sizeof(TailSignature)];
    uint16_t version;
    char serial[10];
    uint8_t detectorCode;
    uint16_t pixels;
};

void fillTail(uint8_t *tail, std::size_t length, const std::string &serial, uint8_t detectorCode,
              uint16_t pixels)
{
    // Reserved bytes carry a pattern, so that a record that lost its tail is easy to tell.
    for (std::size_t i = 0; i < length; ++i)
        tail[i] = static_cast<uint8_t>((i * 37 + 11) % 251);
    RecordTail head{};
    std::memcpy(head.signature, TailSignature, sizeof(TailSignature));
    head.version = 1;
    // A shorter serial is padded with zeros, a longer one is cut; one of ten characters or more
    // leaves no NUL, so readers must bound the length.
    std::memcpy(head.serial, serial.data(), std::min(serial.size(), sizeof(head.serial)));
    head.detectorCode = detectorCode;
    head.pixels = pixels;
    static_assert(sizeof(RecordTail) <= RecordLength - sizeof(DeviceParameters));
    std::memcpy(tail, &head, sizeof(head));
}

}  // namespace

RecordImage factoryRecord(const std::string &serial, uint8_t detectorCode, uint16_t pixels)
{
    RecordImage image(RecordLength, 0);
    // The record is large; build it on the heap and copy it in.
    auto p = std::make_unique<DeviceParameters>();
    // Clears any padding as well, since the whole struct is copied into the image byte by byte.
    std::memset(p.get(), 0, sizeof(DeviceParameters));

    // 49664 fits in 16 bits. hasRecordShape() and Device::storeRecord() compare this field with
    // RecordLength, so a record with another value here would be refused.
    p->StructureLength = static_cast<uint16_t>(RecordLength);
    p->StructureVersion = RecordVersion;
    const std::string name = std::string("Simulated ") + detectorTraits(detectorCode).name + " " + serial;
    std::memcpy(p->UserFriendlyName, name.data(), std::min(name.size(), sizeof(p->UserFriendlyName)));

    DetectorType &d = p->Detector;
    d.SensorType = detectorCode;
    d.NrOfPixels = pixels;
    const WavelengthPolynomial polynomial = factoryWavelengthPolynomial(pixels);
    for (int i = 0; i < 5; ++i)
        d.WaveLengthCalibration[i] = static_cast<float>(polynomial[i]);
    d.NLEnable = 0;
    const double nonLinearity[8] = {0.985, 3.1e-6, -8.2e-10, 1.1e-13, 0.0, 0.0, 0.0, 0.0};
    std::memcpy(d.NLCalibration, nonLinearity, sizeof(nonLinearity));
    d.LoCounts = 500.0;
    d.HiCounts = 15500.0;
    d.Gain[0] = 1.0f;
    d.Gain[1] = detectorCode == 18 ? 1.0f : 0.0f;
    const uint8_t reserved[4] = {0x5A, 0xA5, 0x01, 0x00};
    std::memcpy(d.Reserved, reserved, sizeof(reserved));
    d.Offset[0] = 0.0f;
    d.Offset[1] = 0.0f;
    d.ExtOffset = 0.0f;

    // The factory measured the pixel gains and the lamp: the tables undo them.
    const OpticalBench bench = makeOpticalBench(detectorCode, pixels, serial);
    // The tables have a fixed length. Entries past the last pixel keep the neutral 0, 0 and 1:
    // with 2048 pixels, those from 2048 on.
    for (int i = 0; i < CalibrationTableLength; ++i) {
        float irradiance = 0.0f;
        float reflectance = 0.0f;
        float correction = 1.0f;
        if (i < pixels) {
            const double wavelength = wavelengthAt(polynomial, i);
            // The floor keeps the division below finite: the irradiance factor is 2.0e-4 at a
            // response of 1 and at most 2.0e-4 / 1e-3 = 0.2.
            const double response = std::max(detectorResponse(wavelength), 1e-3);
            irradiance = static_cast<float>(2.0e-4 / response);
            // The 20 is the same time as Reflectance.CalibrationIntTime below; change both
            // together. The factor is the inverse of these counts, so a reading equal to them
            // gives 1. The floor of one count limits the factor to 1.
            const double white = 20.0 * continuumCountsPerMs(wavelength) * response;
            reflectance = static_cast<float>(1.0 / std::max(white, 1.0));
            // A pixel gain of 1.25 is stored as 0.8. The bench above is made from the serial but
            // without Defects, so those given to the Device are not passed in here.
            correction = 1.0f / bench.pixelGain[i];
        }
        p->Irradiance.Conversion[i] = irradiance;
        p->Reflectance.Conversion[i] = reflectance;
        p->SpectrumCorrection[i] = correction;
    }
    p->Irradiance.Smoothing = {2, 0};
    p->Irradiance.CalibrationIntTime = 50.0f;
    p->Irradiance.CalibrationType = 1;
    p->Irradiance.FiberDiameter = 600;
    p->Reflectance.Smoothing = {0, 0};
    p->Reflectance.CalibrationIntTime = 20.0f;

    StandAloneType &s = p->StandAlone;
    s.Enable = 0;
    s.Meas.StartPixel = 0;
    // StopPixel is inclusive: 2047 for 2048 pixels, the highest that Device::prepare() accepts.
    s.Meas.StopPixel = static_cast<uint16_t>(pixels - 1);
    s.Meas.IntegrationTime = 100.0f;
    s.Meas.IntegrationDelay = 1;
    s.Meas.NrOfAverages = 1;
    s.Meas.DarkCorrection = {0, 100};
    s.Meas.Smoothing = {0, 0};
    s.Meas.SaturationDetection = 1;
    s.Meas.Trigger = {0, 0, 0};
    s.Meas.Control.FlashesPerScan = 0;
    s.Meas.Control.LaserDelay = 0;
    s.Meas.Control.LaserWidth = 480;
    s.Meas.Control.LaserWavelength = 785.0f;
    s.Meas.Control.RamSpectra = 0;
    s.NrOfMeasurements = -1;

    p->SDCard.Enable = 0;
    p->SDCard.SpectrumType = 0;
    std::memcpy(p->SDCard.FileRootName, "SCAN", 4);
    // The day takes the low five bits, the month the next four, and the years since 1980 start at
    // bit 9: 14 + 352 + 22016 = 22382.
    p->SDCard.TimeStamp.DateNr = 14 + 11 * 32 + (2023 - 1980) * 512;   // 14 Nov 2023
    // Seconds are stored halved, so 15 stands for 30. Minutes start at bit 5 and hours at bit 11:
    // 15 + 704 + 20480 = 21199.
    p->SDCard.TimeStamp.TimeNr = 15 + 22 * 32 + 10 * 2048;             // 10:22:30

    // Volts to degrees C; 2.5 V on an NTC and 1.08 V on the thermistor read about 25 C.
    const float ntc[5] = {118.69f, -70.361f, 21.02f, -3.6443f, 0.1993f};
    // Coefficients run from the constant term upwards: -40 + 60 * 1.08 = 24.8.
    const float thermistor[5] = {-40.0f, 60.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(p->TemperatureSensors[0], ntc, sizeof(ntc));
    std::memcpy(p->TemperatureSensors[1], ntc, sizeof(ntc));
    std::memcpy(p->TemperatureSensors[2], thermistor, sizeof(thermistor));

    p->TecControl.Enable = 0;
    p->TecControl.SetPoint = 5.0f;
    p->TecControl.DacCoefficients[0] = -10.2f;
    p->TecControl.DacCoefficients[1] = 0.46f;

    std::memcpy(image.data(), p.get(), sizeof(DeviceParameters));
    fillTail(image.data() + sizeof(DeviceParameters), RecordLength - sizeof(DeviceParameters), serial,
             detectorCode, pixels);
    return image;
}

// Looks at the size first, as the length field may only be read from an image that is long enough.
// Neither the tail nor the other fields are judged.
bool hasRecordShape(const RecordImage &image)
{
    if (image.size() != RecordLength)
        return false;
    uint16_t length = 0;
    std::memcpy(&length, image.data() + offsetof(DeviceParameters, StructureLength), sizeof(length));
    return length == RecordLength;
}

// An image too short to hold a DeviceParameters gives a polynomial of zeros; beyond that size the
// shape is not checked. The coefficients were stored as floats, so they can differ slightly from
// the doubles of factoryWavelengthPolynomial().
WavelengthPolynomial storedWavelengthPolynomial(const RecordImage &image)
{
    WavelengthPolynomial polynomial{};
    if (image.size() < sizeof(DeviceParameters))
        return polynomial;
    float stored[5];
    std::memcpy(stored, image.data() + offsetof(DeviceParameters, Detector.WaveLengthCalibration),
                sizeof(stored));
    for (int i = 0; i < 5; ++i)
        polynomial[i] = stored[i];
    return polynomial;
}

}  // namespace mx7730sim

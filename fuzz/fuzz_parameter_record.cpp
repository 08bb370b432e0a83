// The parameter record's read-patch-write against a library that reports any length and answers
// any code. Whatever the library does: a failed read writes nothing and never patches; a length
// no record can have ends the read after the size query; a patch that throws writes nothing; and
// a write hands back every byte the program does not own exactly as the library handed it out,
// the tail beyond the known fields included, with the patched fields changed and nothing else.
//
// Input: byte 0 the kind of length and bytes 1-2 a number that places it; byte 3 how many
// MXS_GetParameter results are scripted (0-2), bytes 4-5 those codes; byte 6 whether
// MXS_SetParameter's result is scripted, byte 7 that code; byte 8 which fields the patch sets
// (bit 7: and then it throws); then the values it sets them to; the rest starts the record.
#include "fuzz_check.h"
#include "parameter_record.h"
#include "text/text_conversion.h"

#include "fake_mx7730.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Consumes the input front to back; past its end every value is zero.
class InputReader {
public:
    InputReader(const uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    template <class T>
    T take()
    {
        T value{};
        const std::size_t count = std::min(sizeof value, m_size - m_pos);
        std::memcpy(&value, m_data + m_pos, count);
        m_pos += count;
        return value;
    }
    const uint8_t *rest() const { return m_data + m_pos; }
    std::size_t restSize() const { return m_size - m_pos; }

private:
    const uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The length the library reports: inside the range a record can have, on either edge of it, or
// outside it, down to 0 and up past what a 16-bit length can describe.
std::size_t recordLength(uint8_t kind, uint16_t number)
{
    constexpr std::size_t Min = MinimumParameterRecordSize;
    constexpr std::size_t Max = MaximumParameterRecordSize;
    switch (kind % 7) {
    case 0: return Min + number % (Max - Min + 1);
    case 1: return Min;
    case 2: return Max;
    case 3: return number % Min;
    case 4: return Max + 1 + number;
    case 5: return Min - 1 + number % 3;
    default: return Max - 1 + number % 3;
    }
}

// The record's bytes: the input's remainder first, then a pattern that no two positions nearby
// share, so a byte moved or dropped shows. Written into `bytes`, whose storage runs reuse.
void fillRecord(std::vector<uint8_t> &bytes, std::size_t length, const uint8_t *start, std::size_t startSize)
{
    static const std::vector<uint8_t> pattern = [] {
        std::vector<uint8_t> values(std::size_t(MaximumParameterRecordSize) * 2 + 2);
        uint32_t state = 0x9E3779B9u;
        for (uint8_t &value : values) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            value = uint8_t(state);
        }
        return values;
    }();
    const std::size_t copied = std::min(length, startSize);
    bytes.assign(start, start + copied);
    bytes.insert(bytes.end(), pattern.begin() + std::ptrdiff_t(copied), pattern.begin() + std::ptrdiff_t(length));
}

// What the patch sets, chosen by the input, as the windows set fields: by assignment.
struct Patch {
    uint8_t mask = 0;
    uint16_t startPixel = 0;
    float integrationTime = 0;
    uint32_t laserDelay = 0;
    char name[64] = {};
    uint8_t sensorType = 0;
    float lastCoefficient = 0;
    uint16_t version = 0;
    bool throws() const { return (mask & 0x80u) != 0; }

    void apply(DeviceParameters &p) const
    {
        if (mask & 0x01u)
            p.StandAlone.Meas.StartPixel = startPixel;
        if (mask & 0x02u)
            p.StandAlone.Meas.IntegrationTime = integrationTime;
        if (mask & 0x04u)
            p.StandAlone.Meas.Control.LaserDelay = laserDelay;
        if (mask & 0x08u)
            std::memcpy(p.UserFriendlyName, name, sizeof name);
        if (mask & 0x10u)
            p.Detector.SensorType = sensorType;
        if (mask & 0x20u)
            p.TecControl.DacCoefficients[1] = lastCoefficient;   // the last bytes of the known fields
        if (mask & 0x40u)
            p.StructureVersion = version;
        if (throws())
            throw ConversionError(QStringLiteral("'x' is not a valid integer value"));
    }
};

Patch patchFrom(InputReader &input)
{
    Patch patch;
    patch.mask = input.take<uint8_t>();
    patch.startPixel = input.take<uint16_t>();
    // Floats from integers: every value is one a field can hold, and none is a NaN whose bits a
    // copy might change.
    patch.integrationTime = float(input.take<int16_t>()) / 8;
    patch.laserDelay = input.take<uint32_t>();
    for (char &c : patch.name)
        c = char(input.take<uint8_t>() & 0x7Fu);
    patch.sensorType = input.take<uint8_t>();
    patch.lastCoefficient = float(input.take<int16_t>()) / 16;
    patch.version = input.take<uint16_t>();
    return patch;
}

template <class T>
void put(std::vector<uint8_t> &record, std::size_t offset, const T &value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// Sets the patched fields in a copy of the record as handed out: how the write must look.
void applyTo(std::vector<uint8_t> &record, const Patch &patch)
{
    if (patch.mask & 0x01u)
        put(record, offsetof(DeviceParameters, StandAlone.Meas.StartPixel), patch.startPixel);
    if (patch.mask & 0x02u)
        put(record, offsetof(DeviceParameters, StandAlone.Meas.IntegrationTime), patch.integrationTime);
    if (patch.mask & 0x04u)
        put(record, offsetof(DeviceParameters, StandAlone.Meas.Control.LaserDelay), patch.laserDelay);
    if (patch.mask & 0x08u)
        put(record, offsetof(DeviceParameters, UserFriendlyName), patch.name);
    if (patch.mask & 0x10u)
        put(record, offsetof(DeviceParameters, Detector.SensorType), patch.sensorType);
    if (patch.mask & 0x20u)
        put(record, offsetof(DeviceParameters, TecControl.DacCoefficients) + sizeof(float), patch.lastCoefficient);
    if (patch.mask & 0x40u)
        put(record, offsetof(DeviceParameters, StructureVersion), patch.version);
}

QString describe(std::size_t length, const std::vector<int32_t> &readCodes,
                 std::optional<int32_t> writeCode, const Patch &patch)
{
    QString text = QStringLiteral("length %1, MXS_GetParameter scripted").arg(length);
    for (const int32_t code : readCodes)
        text += QLatin1Char(' ') + QString::number(code);
    text += QStringLiteral(", MXS_SetParameter ")
            + (writeCode ? QString::number(*writeCode) : QStringLiteral("unscripted"))
            + QStringLiteral(", patch mask 0x") + QString::number(patch.mask, 16);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InputReader input(data, size);
    const uint8_t lengthKind = input.take<uint8_t>();
    const std::size_t length = recordLength(lengthKind, input.take<uint16_t>());

    // Results are queued per operation and taken in call order, so the size query's code comes
    // first. A scripted result is returned without touching the record; a 0 for the second call
    // would claim a record the library never wrote, so that one stays unscripted.
    std::vector<int32_t> readCodes;
    const int readCodeCount = input.take<uint8_t>() % 3;
    const int32_t firstCode = input.take<int8_t>();
    const int32_t secondCode = input.take<int8_t>();
    if (readCodeCount >= 1)
        readCodes.push_back(firstCode);
    if (readCodeCount == 2 && secondCode != ResultSuccess)
        readCodes.push_back(secondCode);
    std::optional<int32_t> writeCode;
    const bool scriptWrite = (input.take<uint8_t>() & 1u) != 0;
    const int32_t code = input.take<int8_t>();
    if (scriptWrite)
        writeCode = code;
    const Patch patch = patchFrom(input);
    const QString detail = describe(length, readCodes, writeCode, patch);

    // The records are up to 128 KiB: their buffers here are kept from run to run.
    static std::vector<uint8_t> original;
    static std::vector<uint8_t> expected;
    fillRecord(original, length, input.rest(), input.restSize());
    fake::reset();
    fake::Library &library = fake::library();
    library.parameters = original;
    for (const int32_t readCode : readCodes)
        library.results["MXS_GetParameter"].push_back(readCode);
    if (writeCode)
        library.results["MXS_SetParameter"].push_back(*writeCode);

    // What the library answers, call by call: the size query gives ResultBufferTooSmall unless
    // scripted; only a length a record can have earns the second call.
    const int32_t queryCode = readCodes.empty() ? ResultBufferTooSmall : readCodes[0];
    const bool lengthFits = length >= MinimumParameterRecordSize && length <= MaximumParameterRecordSize;
    std::optional<int32_t> readFailure;
    std::size_t expectedReads = 1;
    if (queryCode != ResultBufferTooSmall) {
        readFailure = queryCode;
    } else if (!lengthFits) {
        readFailure = ResultBufferTooSmall;
    } else {
        expectedReads = 2;
        if (readCodes.size() == 2)
            readFailure = readCodes[1];
    }

    int patchCalls = 0;
    bool threw = false;
    ParameterUpdateResult result;
    try {
        result = updateParameters(library.activeHandle, [&](DeviceParameters &fields) {
            ++patchCalls;
            patch.apply(fields);
        });
    } catch (const ConversionError &) {
        threw = true;
    }

    const std::size_t reads = library.callsOf("MXS_GetParameter").size();
    const std::size_t writes = library.callsOf("MXS_SetParameter").size();
    FUZZ_CHECK(reads == expectedReads, detail);

    if (readFailure) {
        FUZZ_CHECK(!threw && patchCalls == 0 && writes == 0, detail);
        FUZZ_CHECK(result.failedStep == ParameterUpdateResult::Step::Read && result.code == *readFailure, detail);
        FUZZ_CHECK(library.writtenParameters.empty() && library.parameters == original, detail);
        return 0;
    }
    FUZZ_CHECK(patchCalls == 1, detail);
    if (patch.throws()) {
        FUZZ_CHECK(threw && writes == 0, detail);
        FUZZ_CHECK(library.writtenParameters.empty() && library.parameters == original, detail);
        return 0;
    }
    FUZZ_CHECK(!threw && writes == 1, detail);
    if (writeCode) {
        // The fake keeps no copy of a write whose result is scripted: only the outcome shows.
        const bool failed = *writeCode != ResultSuccess;
        FUZZ_CHECK(result.failedStep == (failed ? ParameterUpdateResult::Step::Write : ParameterUpdateResult::Step::None), detail);
        FUZZ_CHECK(result.code == (failed ? *writeCode : ResultSuccess), detail);
        return 0;
    }
    FUZZ_CHECK(result.ok(), detail);
    FUZZ_CHECK(library.writtenParameters.size() == 1, detail);
    expected = original;
    applyTo(expected, patch);
    FUZZ_CHECK(library.writtenParameters.front() == expected, detail);
    return 0;
}

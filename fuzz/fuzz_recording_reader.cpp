// The recording reader over any file: it opens the bytes as a recording or refuses them with a
// message, and an opened one answers for its header, every row it declares (up to a bound) and
// its time line without reading past what it declared. Seeded with small real recordings, two of
// them claiming far more spectra (2^31, 2^40) than their bytes hold.
#include "fuzz_check.h"
#include "recording/recording_reader.h"

#include <QByteArray>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

// HDF5 reads files by name: each input is written to this process's own file.
const QString &inputPath()
{
    static const QString path = QStringLiteral("/tmp/fuzz_recording_reader_%1.h5").arg(::getpid());
    return path;
}

}  // namespace

// HDF5 1.10.8 (Debian 12) frees nothing of what it allocated when it opens a file whose metadata
// is damaged, as most inputs here are; those leaks are the library's, named as a module since its
// frames carry no symbols.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libhdf5_serial.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    {
        QFile file(inputPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    RecordingReader reader;
    if (!reader.open(inputPath())) {
        FUZZ_CHECK(!reader.error().isEmpty(), QStringLiteral("refused without a message"));
        return 0;
    }
    const std::size_t pixels = reader.pixels();
    FUZZ_CHECK(pixels > 0 && reader.header().wavelengths.size() == pixels, reader.error());
    RecordedSpectrum spectrum;
    const uint64_t rows = std::min<uint64_t>(reader.spectrumCount(), 64);
    for (uint64_t row = 0; row < rows; ++row) {
        if (reader.read(row, spectrum))
            FUZZ_CHECK(spectrum.counts.size() == pixels && spectrum.saturated.size() == pixels, reader.error());
        else
            FUZZ_CHECK(!reader.error().isEmpty(), QStringLiteral("a row refused without a message"));
    }
    FUZZ_CHECK(!reader.read(reader.spectrumCount(), spectrum), QStringLiteral("a row past the end was read"));
    std::vector<uint32_t> stamps, numbers;
    if (reader.readTimeline(stamps, numbers))
        FUZZ_CHECK(stamps.size() == reader.spectrumCount() && numbers.size() == stamps.size(), reader.error());
    reader.refresh();
    return 0;
}

// The counts as a recording stores them: narrowed to uint16 only when every value allows it,
// and chunks summed exactly as HDF5's Fletcher-32 filter sums them, so that HDF5 checks them on
// every read.
#include "recording/hdf5_fletcher32.h"
#include "recording/hdf5_handle.h"
#include "recording/whole_counts.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A vector long enough to hold full eight-value steps and a tail, at every position.
constexpr std::size_t Cells = 19;

TEST(WholeCounts, EveryWholeValueIsKeptExactlyAtEveryPosition)
{
    for (const double value : {0.0, 1.0, 2.0, 32767.0, 32768.0, 60000.0, 65534.0, 65535.0}) {
        for (std::size_t at = 0; at < Cells; ++at) {
            std::vector<double> values(Cells);
            for (std::size_t i = 0; i < Cells; ++i)
                values[i] = double((i * 4099) % 65536);
            values[at] = value;
            std::vector<uint16_t> whole(Cells);
            ASSERT_TRUE(toWholeCounts(values.data(), Cells, whole.data())) << value << " at " << at;
            for (std::size_t i = 0; i < Cells; ++i)
                ASSERT_EQ(double(whole[i]), values[i]) << "cell " << i;
        }
    }
}

TEST(WholeCounts, AnyValueUint16CannotKeepIsSeenAtEveryPosition)
{
    const double notWhole[] = {-0.0, -1.0, -65535.0, 0.5, 65534.5, 65535.5, 65536.0, 70000.0, 2147483648.0, -2147483648.0,
                               1e300, 5e-324, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (const double value : notWhole) {
        for (std::size_t at = 0; at < Cells; ++at) {
            std::vector<double> values(Cells, 100.0);
            values[at] = value;
            std::vector<uint16_t> whole(Cells);
            EXPECT_FALSE(toWholeCounts(values.data(), Cells, whole.data())) << value << " at " << at;
        }
    }
}

// What HDF5's filter appends to a chunk of `bytes`: the chunk written through the filter, read
// back raw.
uint32_t checksumHdf5Appends(const std::vector<uint8_t> &bytes)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("chunk.h5")));
    Hdf5Handle file(H5Fcreate(path.constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
    const hsize_t size = bytes.size();
    Hdf5Handle space(H5Screate_simple(1, &size, nullptr));
    Hdf5Handle properties(H5Pcreate(H5P_DATASET_CREATE));
    H5Pset_chunk(properties.get(), 1, &size);
    H5Pset_fletcher32(properties.get());
    Hdf5Handle set(H5Dcreate2(file.get(), "chunk", H5T_STD_U8LE, space.get(), H5P_DEFAULT, properties.get(), H5P_DEFAULT));
    EXPECT_GE(H5Dwrite(set.get(), H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()), 0);
    const hsize_t offset = 0;
    hsize_t stored = 0;
    EXPECT_GE(H5Dget_chunk_storage_size(set.get(), &offset, &stored), 0);
    std::vector<uint8_t> raw(stored);
    uint32_t filters = 0;
    EXPECT_GE(H5Dread_chunk(set.get(), H5P_DEFAULT, &offset, &filters, raw.data()), 0);
    EXPECT_EQ(raw.size(), bytes.size() + 4);
    if (raw.size() != bytes.size() + 4)
        return 0;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), raw.begin()));
    return uint32_t(raw[bytes.size()]) | uint32_t(raw[bytes.size() + 1]) << 8 | uint32_t(raw[bytes.size() + 2]) << 16 |
           uint32_t(raw[bytes.size() + 3]) << 24;
}

TEST(Hdf5Fletcher32, SumsAsHdf5sFilterDoes)
{
    // Lengths around the 360-word blocks and the eight-word steps, odd ones, and a recording's
    // chunk of 35 spectra of 3648 pixels; bytes of every value, all 0xff (the largest sums).
    for (const std::size_t length : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(15), std::size_t(16),
                                     std::size_t(17), std::size_t(718), std::size_t(719), std::size_t(720),
                                     std::size_t(721), std::size_t(722), std::size_t(1441), std::size_t(5000),
                                     std::size_t(35 * 3648 * 2)}) {
        std::vector<uint8_t> varied(length), full(length, 0xff);
        for (std::size_t i = 0; i < length; ++i)
            varied[i] = uint8_t((i * 2654435761u) >> 13);
        for (const std::vector<uint8_t> *bytes : {&varied, &full})
            EXPECT_EQ(hdf5Fletcher32(bytes->data(), length), checksumHdf5Appends(*bytes)) << length << " bytes";
    }
}

}  // namespace

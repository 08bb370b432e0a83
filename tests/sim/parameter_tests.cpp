// The EEPROM record: its two-call read, its content, writing it back with the tail kept, and
// its image on disk.
#include "sim_test_support.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

using namespace simtest;
using namespace mx7730sim;

namespace {

// The tests treat the record as a block of bytes: they read it whole, change fields through a
// typed view, write it back and compare all bytes with a second read. This way a change to parts
// the structure does not name is noticed too. The fixture supplies the active 3648-pixel device
// that the reads and writes need.
class Parameters : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        m_handle = activate(Serial3648);
        ASSERT_NE(m_handle, InvalidDeviceHandle);
    }

    // The reference points into the vector, so a write through it changes the bytes, and it is
    // valid only until the vector is resized or destroyed. The record must be at least as long as
    // the structure; callers check that it is not empty first.
    DeviceParameters &fields(std::vector<uint8_t> &record)
    {
        return *reinterpret_cast<DeviceParameters *>(record.data());
    }

    int32_t m_handle = InvalidDeviceHandle;
};

TEST_F(Parameters, ReadInTwoCallsReportsTheTrueLength)
{
    uint32_t required = 0;
    // Asking with length 0 and no buffer is the first of the two calls. It fails with
    // CodeBufferTooSmall but still reports the length to allocate.
    ASSERT_EQ(MXS_GetParameter(m_handle, 0, &required, nullptr), CodeBufferTooSmall);
    EXPECT_GT(required, MinimumParameterRecordSize);
    std::vector<uint8_t> record(required);
    uint32_t again = 0;
    // One byte too few is refused like none at all, and the required length is reported again.
    EXPECT_EQ(MXS_GetParameter(m_handle, required - 1, &again, reinterpret_cast<DeviceParameters *>(record.data())),
              CodeBufferTooSmall);
    EXPECT_EQ(again, required);
    ASSERT_EQ(MXS_GetParameter(m_handle, required, &again, reinterpret_cast<DeviceParameters *>(record.data())), 0);
    // The record states its own length, which must agree with the length reported by the call.
    EXPECT_EQ(uint32_t(fields(record).StructureLength), required);
}

TEST_F(Parameters, FactoryRecordDescribesTheDevice)
{
    std::vector<uint8_t> record = readRecord(m_handle);
    ASSERT_FALSE(record.empty());
    const DeviceParameters &p = fields(record);
    EXPECT_EQ(int(p.Detector.SensorType), 5);
    EXPECT_EQ(int(p.Detector.NrOfPixels), 3648);
    EXPECT_NE(p.UserFriendlyName[0], '\0');
    float c[5];
    // Copying the bytes avoids any assumption about how the array is aligned inside the record.
    std::memcpy(c, p.Detector.WaveLengthCalibration, sizeof(c));
    // The first four coefficients form a cubic in the pixel index. It should run from about 200 at
    // pixel 0 to about 1100 at pixel 3647, the last one.
    const auto lambda = [c](double x) { return c[0] + c[1] * x + c[2] * x * x + c[3] * x * x * x; };
    EXPECT_NEAR(lambda(0), 200.0, 5.0);
    EXPECT_NEAR(lambda(3647), 1100.0, 5.0);
    EXPECT_LE(int(p.StandAlone.Meas.StartPixel), int(p.StandAlone.Meas.StopPixel));
    EXPECT_LT(int(p.StandAlone.Meas.StopPixel), 3648);
    EXPECT_FLOAT_EQ(float(p.StandAlone.Meas.IntegrationTime), 100.0f);
    EXPECT_GT(uint32_t(p.StandAlone.Meas.NrOfAverages), 0u);
    EXPECT_NE(int(p.SDCard.TimeStamp.DateNr), 0);
    EXPECT_GT(float(p.Irradiance.Conversion[100]), 0.0f);
    // The table has room for more pixels than this device has. Index 3648 is the first one past
    // its last pixel, and such entries are zero.
    EXPECT_EQ(float(p.Irradiance.Conversion[3648]), 0.0f);

    // The stand-alone settings are accepted as they are.
    MeasurementSettings standAlone;
    std::memcpy(&standAlone, &p.StandAlone.Meas, sizeof(standAlone));
    EXPECT_EQ(MXS_PrepareMeasure(m_handle, &standAlone), 0);
}

TEST_F(Parameters, WrittenRecordKeepsEveryByteAndSurvivesReloading)
{
    std::vector<uint8_t> record = readRecord(m_handle);
    ASSERT_FALSE(record.empty());
    DeviceParameters &p = fields(record);
    // The 64 bytes copied contain no zero, so code that treated the name as a terminated string
    // would lose or change part of the record.
    std::memcpy(p.UserFriendlyName, "A name of exactly sixty-four characters, with no terminator in it", 64);
    p.Detector.Reserved[0] = 0x11;
    p.StandAlone.Meas.IntegrationTime = 12.5f;
    const float correction = 3.25f;
    // Index 4095 lies beyond the 3648 pixels of this device. It must be kept all the same, as the
    // record is stored whole and not cut to the detector.
    std::memcpy(&p.SpectrumCorrection[4095], &correction, sizeof(correction));
    // The bytes after the structure get a pattern in which neighbours differ, so a tail that is
    // lost, shifted or zeroed shows up in the comparison.
    for (std::size_t i = sizeof(DeviceParameters); i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i * 7);
    // The call takes no length, only the start of the record. StructureLength is left as it was
    // read, so the tail still belongs to the record.
    ASSERT_EQ(MXS_SetParameter(m_handle, &p), 0);
    EXPECT_EQ(readRecord(m_handle), record);

    // A new load reads the image back from the state folder.
    setStateFolder(m_folder.path());
    // The folder is the same as before, but setting it makes the simulator load again, so this
    // read shows what was on disk.
    EXPECT_EQ(readRecord(m_handle), record);

    // The other device's record is its own.
    const int32_t other = activate(Serial2048);
    const std::vector<uint8_t> otherRecord = readRecord(other);
    ASSERT_FALSE(otherRecord.empty());
    // The length in the first four bytes is skipped, and the 64 bytes after it are compared
    // between the two devices.
    EXPECT_NE(std::memcmp(otherRecord.data() + 4, record.data() + 4, 64), 0);
}

TEST_F(Parameters, RecordWithAnotherLengthIsRefusedAndNothingChanges)
{
    std::vector<uint8_t> record = readRecord(m_handle);
    const std::vector<uint8_t> before = record;
    // The true length is greater than this minimum, so the record contradicts the device.
    fields(record).StructureLength = MinimumParameterRecordSize;
    // The changed name would betray a write that stored some fields before refusing the record.
    fields(record).UserFriendlyName[0] = 'Z';
    EXPECT_EQ(MXS_SetParameter(m_handle, &fields(record)), CodeInvalidRecord);
    EXPECT_EQ(readRecord(m_handle), before);
}

TEST_F(Parameters, WavelengthsFollowTheStoredPolynomial)
{
    std::vector<uint8_t> record = readRecord(m_handle);
    // The coefficients give easy numbers: pixel 1000 lies at 300 + 125 + 1 = 426.
    const float c[5] = {300.0f, 0.125f, 1.0e-6f, 0.0f, 0.0f};
    std::memcpy(fields(record).Detector.WaveLengthCalibration, c, sizeof(c));
    ASSERT_EQ(MXS_SetParameter(m_handle, &fields(record)), 0);
    std::vector<double> lambda(3648);
    ASSERT_EQ(MXS_GetLambda(m_handle, lambda.data()), 0);
    for (int pixel : {0, 1, 1000, 3647}) {
        const double x = pixel;
        // The record stores floats, so the expected value also uses the float nearest to 1.0e-6,
        // widened to double.
        EXPECT_NEAR(lambda[pixel], 300.0 + 0.125 * x + double(1.0e-6f) * x * x, 1e-6) << pixel;
    }
}

// The parameter is the number of bytes of the image to keep. The test does without SimFixture
// because it sets up its own folders, and the reset in TearDown runs even if an assertion ends it
// early.
class DamagedImage : public ::testing::TestWithParam<std::size_t> {
protected:
    void TearDown() override { reset(); }
};

// A damaged or cut-off image on disk gives way to the factory record, rewritten whole; the
// damaged file is kept beside it as it was.
TEST_P(DamagedImage, IsKeptAndReplacedByTheFactoryRecord)
{
    // A folder of its own yields an untouched factory record, the reference for what must come
    // back after the damage.
    TempFolder reference;
    reset();
    setStateFolder(reference.path());
    ASSERT_GT(MXS_Init(0), 0);
    DeviceIdentity identity = identityFor(Serial3648);
    int32_t handle = MXS_Activate(&identity);
    const std::vector<uint8_t> factory = readRecord(handle);
    ASSERT_FALSE(factory.empty());

    // Write a changed record, then damage its image.
    TempFolder folder;
    // The handle stays valid when the state folder changes, so it can be used for the new folder
    // too.
    setStateFolder(folder.path());
    std::vector<uint8_t> changed = factory;
    // The changed byte makes the record differ from the factory one. Getting the factory record
    // back then proves that the damaged image was not used.
    changed[10] ^= 0xFF;
    ASSERT_EQ(MXS_SetParameter(handle, reinterpret_cast<DeviceParameters *>(changed.data())), 0);
    const std::string image = imagePath(folder.path(), Serial3648);
    std::vector<char> damaged = fileBytes(image);
    const std::size_t length = damaged.size();
    // A parameter longer than the file keeps all of it; that case flips a bit instead of cutting.
    const std::size_t keep = std::min(GetParam(), length);
    if (keep == length)
        damaged[length / 2] ^= 0x40;   // a flipped bit in the middle
    damaged.resize(keep);
    writeFile(image, damaged);

    ::testing::internal::CaptureStderr();
    // Setting the folder loads the image, so the capture of the error output has to surround just
    // this call.
    setStateFolder(folder.path());
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readRecord(handle), factory);
    const std::vector<std::string> kept = keptDamagedImages(folder.path());
    ASSERT_EQ(kept.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // kept name begins with the image path.
    EXPECT_EQ(kept[0].rfind(image + ".damaged-", 0), 0u) << kept[0];
    EXPECT_EQ(fileBytes(kept[0]), damaged);
    EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
    // The space matters: the kept file's name begins with the image path as well, and without the
    // space it alone would satisfy the search.
    EXPECT_NE(warning.find(image + " "), std::string::npos) << warning;
    EXPECT_NE(warning.find(kept[0]), std::string::npos) << warning;

    // The replacement is on disk: the next load is quiet and the same, and leaves the kept file.
    ::testing::internal::CaptureStderr();
    setStateFolder(folder.path());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readRecord(handle), factory);
    EXPECT_EQ(keptDamagedImages(folder.path()), kept);
    EXPECT_EQ(fileBytes(kept[0]), damaged);
    MXS_Done();
}

// An empty file, two cut lengths, and 1048576 bytes, which is meant to exceed the image and so
// select the flipped bit.
INSTANTIATE_TEST_SUITE_P(Cuts, DamagedImage, ::testing::Values(std::size_t(0), std::size_t(100), std::size_t(49663),
                                                                 std::size_t(1) << 20));

class KeptImages : public ::testing::Test {
protected:
    void TearDown() override { reset(); }
};

// Damaged images kept earlier stay as they are, also those kept within the same second.
TEST_F(KeptImages, NewOneTakesAFreeName)
{
    TempFolder folder;
    reset();
    const std::string image = imagePath(folder.path(), Serial3648);
    std::vector<char> garbage(49672);
    // The fixed seed makes the same garbage in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char &byte : garbage)
        byte = static_cast<char>(random());
    writeFile(image, garbage);

    // The names a load within the next seconds may choose first, taken already.
    std::map<std::string, std::vector<char>> earlier;
    const std::time_t now = std::time(nullptr);
    // The load takes its stamp from the clock a little later than this line, so names are occupied
    // from one second before to three seconds after: five seconds with two names each, ten files.
    for (std::time_t second = now - 1; second <= now + 3; ++second) {
        std::tm local{};
        ASSERT_NE(::localtime_r(&second, &local), nullptr);
        char stamp[32];
        ASSERT_GT(std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%S", &local), 0u);
        // With the first name and the one ending in -2 both taken, the load has to look further
        // for a free one.
        for (const std::string suffix : {"", "-2"}) {
            const std::string name = image + ".damaged-" + stamp + suffix;
            // Each file contains its own name, so an overwritten or exchanged file can be told
            // from the others.
            const std::string content = "kept earlier as " + name;
            earlier[name].assign(content.begin(), content.end());
            writeFile(name, earlier[name]);
        }
    }

    ::testing::internal::CaptureStderr();
    setStateFolder(folder.path());
    const std::string warning = ::testing::internal::GetCapturedStderr();

    std::vector<std::string> added;
    for (const std::string &name : keptDamagedImages(folder.path())) {
        if (earlier.count(name))
            EXPECT_EQ(fileBytes(name), earlier[name]) << name;
        else
            added.push_back(name);
    }
    // Names not in the map are new. There must be one, holding the garbage byte for byte, and the
    // warning must name it.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(fileBytes(added[0]), garbage);
    EXPECT_NE(warning.find(added[0]), std::string::npos) << warning;
}

}  // namespace

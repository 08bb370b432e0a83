/*
 * Runs the parameter record's read, patch and write cycle against the fake library and checks both
 * the bytes and the sequence of library calls. A successful update reads the record in two calls,
 * hands its known fields to a patch function and writes the whole record back. A failed read or a
 * throwing patch must end the cycle before MXS_SetParameter. The fake's state is shared by all
 * tests, so each one starts from a reset.
 */
#include "fake_mx7730.h"
#include "parameter_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ParameterRecordTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(MinimumParameterRecordSize + 300); }
    // This reference is bound before SetUp() runs; it stays valid because reset() assigns into the
    // same Library object.
    fake::Library &lib = fake::library();
};

TEST_F(ParameterRecordTest, ReadsInTwoCallsIntoAnExactlySizedBuffer)
{
    ParameterRecord record;
    EXPECT_TRUE(record.read(7).ok);
    EXPECT_EQ(record.size(), MinimumParameterRecordSize + 300);
    EXPECT_EQ(record.bytes(), lib.parameters);
    // The first call passes size 0 to learn the length, the second passes exactly that length:
    // 49856 bytes, the minimum plus the 300 of SetUp().
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"MXS_GetParameter(7, 0)",
                                                   "MXS_GetParameter(7, 49856)"}));
}

TEST_F(ParameterRecordTest, PatchCyclesKeepEveryByteTheyDoNotOwn)
{
    // A copy is needed, because each MXS_SetParameter overwrites lib.parameters.
    const std::vector<uint8_t> original = lib.parameters;
    for (int cycle = 0; cycle < 5; ++cycle) {
        const auto result = updateParameters(7, [cycle](DeviceParameters &fields) {
            fields.StandAlone.Meas.StartPixel = static_cast<uint16_t>(cycle + 10);
            fields.Detector.Gain[0] = 1.5f;
        });
        ASSERT_TRUE(result.ok());
    }
    ASSERT_EQ(lib.writtenParameters.size(), 5u);
    const std::vector<uint8_t> &written = lib.writtenParameters.back();
    ASSERT_EQ(written.size(), original.size());
    // The last cycle is 4, so the stored start pixel is 4 + 10 = 14.
    EXPECT_EQ(fake::parameterFields().StandAlone.Meas.StartPixel, 14);
    // The four uninterpreted bytes, StructureLength and the library's tail come back unchanged.
    EXPECT_EQ(0, std::memcmp(written.data() + 180, original.data() + 180, 4));
    EXPECT_EQ(0, std::memcmp(written.data(), original.data(), 2));
    EXPECT_TRUE(std::equal(original.begin() + MinimumParameterRecordSize, original.end(),
                           written.begin() + MinimumParameterRecordSize));
}

// One way for the read to fail; an empty script leaves the fake to its default answers.
struct FailedRead {
    const char *name;
    std::vector<int32_t> scripted;   // results of the GetParameter calls
    std::size_t recordSize;          // the length the library reports
    int32_t expectedCode;
    std::size_t expectedCalls;
};

class ParameterReadFailureTest : public ::testing::TestWithParam<FailedRead> {};

TEST_P(ParameterReadFailureTest, ReportsTheLibrarysCodeAndWritesNothing)
{
    const FailedRead &c = GetParam();
    fake::reset();
    // reset() raises its argument to at least sizeof(DeviceParameters), so the exact length under
    // test is set afterwards.
    fake::library().parameters.resize(c.recordSize);   // the length the library will report
    for (int32_t code : c.scripted)
        fake::library().script("MXS_GetParameter", {code});
    bool patched = false;
    const auto result = updateParameters(7, [&](DeviceParameters &) { patched = true; });
    EXPECT_EQ(result.failedStep, ParameterUpdateResult::Step::Read);
    EXPECT_EQ(result.code, c.expectedCode);
    EXPECT_FALSE(patched);
    EXPECT_EQ(fake::library().callsOf("MXS_GetParameter").size(), c.expectedCalls);
    EXPECT_TRUE(fake::library().callsOf("MXS_SetParameter").empty());
    EXPECT_EQ(result.errorText(), "Error in MXS_GetParameter, code " + QString::number(c.expectedCode));
}

// A size query is expected to answer -9, which is why SecondCallError gets past it to the second
// call, while a plain 0 counts as a failure. The last two cases are rejected on the reported
// length alone, after one call.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterReadFailureTest,
    ::testing::Values(
        FailedRead{"SizeQueryError", {-5}, MinimumParameterRecordSize, -5, 1},
        FailedRead{"SizeQueryWithoutLength", {0}, MinimumParameterRecordSize, 0, 1},
        FailedRead{"SecondCallError", {-9, -3}, MinimumParameterRecordSize, -3, 2},
        FailedRead{"RecordTooShort", {}, 1000, -9, 1},
        FailedRead{"RecordTooLong", {}, 70000, -9, 1}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(ParameterRecordTest, WriteFailureIsReportedWithItsCode)
{
    // With a code queued the fake returns before it stores anything, so only the code reaches the
    // result.
    lib.script("MXS_SetParameter", {-12});
    const auto result = updateParameters(7, [](DeviceParameters &) {});
    EXPECT_EQ(result.failedStep, ParameterUpdateResult::Step::Write);
    EXPECT_EQ(result.errorText(), "Error in MXS_SetParameter, code -12");
}

TEST_F(ParameterRecordTest, PatchThatThrowsWritesNothing)
{
    EXPECT_THROW(updateParameters(7, [](DeviceParameters &) { throw std::runtime_error("bad text"); }),
                 std::runtime_error);
    EXPECT_TRUE(lib.callsOf("MXS_SetParameter").empty());
}

}  // namespace

// The meanings of the library's codes, against the simulated library's own list of them.
#include "session/library_codes.h"
#include "mx7730_sim_codes.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace mx7730sim;

TEST(LibraryCodeMeaning, EveryListedCodeHasItsOwnMeaning)
{
    // insert reports in .second whether the text was new, so two codes sharing one meaning fail at
    // the second of them.
    std::set<QString> seen;
    // Walks upward with both ends included, so CodeInvalidSetting must be the lowest code and
    // those between must follow without a gap; a number without a meaning fails the check for
    // empty text.
    for (int32_t code = CodeInvalidSetting; code <= CodeInvalidParameter; ++code) {
        const QString meaning = libraryCodeMeaning(code);
        EXPECT_FALSE(meaning.isEmpty()) << code;
        EXPECT_TRUE(seen.insert(meaning).second) << code;
    }
}

TEST(LibraryCodeMeaning, NamesWhatTheCodeIsAbout)
{
    const struct {
        int32_t code;
        const char *meaning;
    } cases[] = {
        {CodeInvalidParameter, "An argument was rejected: the number of measurements is 0 or below -1."},
        {CodeDeviceGone, "The device was unplugged."},
        {CodeInvalidPort, "The port does not exist or lacks that function."},
        {CodeInvalidValue, "A level, frequency, duty cycle or voltage is out of range."},
        {CodeInvalidSetting, "A measurement setting is out of range."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(libraryCodeMeaning(c.code), QString::fromLatin1(c.meaning)) << c.code;
}

TEST(LibraryCodeMeaning, SuccessAndUnlistedCodesHaveNone)
{
    // The value just below CodeInvalidSetting tests the lower edge of the list, and the int32_t
    // limits test that a lookup copes with codes far outside it.
    for (int32_t code : {CodeSuccess, 1, 42, CodeInvalidSetting - 1, -1000, INT32_MIN, INT32_MAX})
        EXPECT_TRUE(libraryCodeMeaning(code).isEmpty()) << code;
}

} // namespace

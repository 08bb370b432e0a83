/*
 * Finds the text for a negative result code by position in a constant table, without a search or
 * any state.
 */
#include "session/library_codes.h"

#include <array>

namespace {

// Code -1 - i. The list only grows, and a code keeps its meaning once released.
constexpr std::array<const char *, 20> Meanings = {
    "An argument was rejected: the number of measurements is 0 or below -1.",   // -1
    "Communication with the device is not open.",
    "No board answers on that port.",
    "The handle is not that of an active device.",
    "The device was unplugged.",
    "A required argument was missing.",
    "The pixel range is invalid: start above stop, or beyond the detector.",
    "Not allowed while a measurement runs.",
    "The buffer was too small.",
    "No new spectrum is available.",   // -10
    "The port does not exist or lacks that function.",
    "A level, frequency, duty cycle or voltage is out of range.",
    "The integration time is out of range.",
    "The number of averages is 0 or too large.",
    "No measurement has been prepared.",
    "The detector does not support this function.",
    "The parameter record has the wrong length.",
    "The parameters could not be stored in the device.",
    "More spectra for the RAM than the board can hold.",
    "A measurement setting is out of range.",   // -20
};

} // namespace

QString libraryCodeMeaning(int32_t code)
{
    // The bounds follow the table's size, so an appended entry widens the accepted range by
    // itself. With 20 entries, 0, positive codes and -21 all return an empty string before an
    // index is formed.
    if (code > -1 || code < -int32_t(Meanings.size()))
        return {};
    // Code -1 reads entry 0, -10 entry 9 and -20 entry 19, the last.
    return QString::fromLatin1(Meanings[std::size_t(-1 - code)]);
}

// The acceptance test's steps as the runner takes them in turn, each over the run's shared
// context: a check starts, takes what it needs from the device, hands the frames to its pure
// check and finishes with the result, leaving in the context what later checks use.
#pragma once

struct AcceptanceContext;

namespace acceptance_steps {

// Of the device itself (acceptance_device_steps.cpp).
// Opens the device, or takes the session's active one; false: nothing more can be tested.
bool checkCommunication(AcceptanceContext &c);
// With no device to test: the other checks are not measured and the library is left.
void skipWithoutDevice(AcceptanceContext &c);
void checkRecord(AcceptanceContext &c);
void checkDigitalLoopback(AcceptanceContext &c);
void checkAnalogLoopback(AcceptanceContext &c);
// Sets the outputs back and closes the device, or leaves the active one as it was found.
void leaveDevice(AcceptanceContext &c);

// Measured from frames (acceptance_frame_steps.cpp).
void checkDark(AcceptanceContext &c);
// Takes the probe for the exposure of full scale first, which the checks of the light share.
void checkLinearity(AcceptanceContext &c);
void checkSaturation(AcceptanceContext &c);
void checkLag(AcceptanceContext &c);
// The wavelength and the resolution, from one run of the lines.
void checkLines(AcceptanceContext &c);
void checkTiming(AcceptanceContext &c);

}  // namespace acceptance_steps

// The control interface: thin calls into the board.
#include "mx7730_sim.h"

#include "board.h"

namespace mx7730sim {

void reset()
{
    // Settings made through the other functions here are replaced by those of the environment, and
    // devices attached by hand are gone.
    Board::instance().reset();
}

bool attachDevice(const std::string &serial, uint8_t detectorCode, uint16_t pixels)
{
    DeviceDescription description;
    description.serial = serial;
    description.detectorCode = detectorCode;
    description.pixels = pixels;
    // False when the serial number, detector code or pixel count is not acceptable, or the serial
    // is already attached.
    return Board::instance().attach(description);
}

bool detachDevice(const std::string &serial)
{
    return Board::instance().detach(serial);
}

bool setInUseByOther(const std::string &serial, bool inUse)
{
    return Board::instance().setInUseByOther(serial, inUse);
}

bool forceListedStatus(const std::string &serial, int status)
{
    return Board::instance().forceListedStatus(serial, status);
}

void injectError(const std::string &operation, int32_t code, int calls)
{
    // Goes straight to the fault injector without taking the board's lock; the injector has its
    // own.
    Board::instance().faults().add(operation, code, calls);
}

void clearInjectedErrors()
{
    // Also removes the faults that came from the configuration, until the next reset adds them
    // again.
    Board::instance().faults().clear();
}

void sendTriggerPulses(int count)
{
    // Reaches every attached device, activated or not.
    Board::instance().sendTriggerPulses(count);
}

int64_t emptyFetches(const std::string &serial)
{
    return Board::instance().emptyFetches(serial);
}

int64_t droppedSpectra(const std::string &serial)
{
    return Board::instance().droppedSpectra(serial);
}

void setTriggerRate(double hertz)
{
    // Gives no sign when the rate is refused, unlike setTimeScale().
    Board::instance().setTriggerRate(hertz);
}

bool setTimeScale(double scale)
{
    return Board::instance().setTimeScale(scale);
}

void setNoiseSeed(uint64_t seed)
{
    Board::instance().setNoiseSeed(seed);
}

void setStateFolder(const std::string &path)
{
    Board::instance().setStateFolder(path);
}

std::string stateFolder()
{
    return Board::instance().stateFolder();
}

void setPort(Port port)
{
    Board::instance().setPort(port);
}

}  // namespace mx7730sim

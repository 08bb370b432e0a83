// The end-to-end tests' board: the simulated library with its own record folder, the devices a
// test names, the USB port and a fixed noise seed, loaded afresh for each test and reset after it.
// Device messages come from the library's threads, so the tests wait for what they expect.
#pragma once

#include "mx7730_sim.h"
#include "window_test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class SimulatedBoardTest : public ::testing::Test {
protected:
    // `devices` as MX7730_SIM_DEVICES takes them: SERIAL:CODE:PIXELS, separated by commas.
    explicit SimulatedBoardTest(const char *devices, const char *seed = "1") : m_devices(devices), m_seed(seed) {}

    void SetUp() override
    {
        ASSERT_TRUE(stateFolder.isValid());
        qputenv("MX7730_SIM_STATE_DIR", QFile::encodeName(stateFolder.path()));
        qputenv("MX7730_SIM_DEVICES", m_devices);
        qputenv("MX7730_SIM_PORT", "usb");
        qputenv("MX7730_SIM_SEED", m_seed);
        mx7730sim::reset();
    }
    void TearDown() override { mx7730sim::reset(); }

    // Delivers posted messages until `done` or `timeoutMs` has passed; generous for a loaded
    // machine.
    template <class Condition>
    static bool waitFor(Condition done, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs)
            processPostedEvents();
        return done();
    }

    QTemporaryDir stateFolder;
    MessageCapture messages;

private:
    const char *m_devices;
    const char *m_seed;
};

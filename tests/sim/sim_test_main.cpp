// The simulator reads its settings from the environment when first used: start every test run
// from the built-in defaults, with EEPROM images in a folder of its own.
#include "sim_test_support.h"

#include <cstdlib>

int main(int argc, char **argv)
{
    for (const char *name : {"MX7730_SIM_DEVICES", "MX7730_SIM_PORT", "MX7730_SIM_TIME_SCALE",
                             "MX7730_SIM_TRIGGER_HZ", "MX7730_SIM_SEED", "MX7730_SIM_FAULTS", "MX7730_SIM_SHUTTER_DO"})
        ::unsetenv(name);
    simtest::TempFolder stateFolder;
    ::setenv("MX7730_SIM_STATE_DIR", stateFolder.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

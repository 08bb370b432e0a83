// GoogleTest entry for the recorder: a QCoreApplication, no platform plugin, a fixed English locale.
#include <QCoreApplication>
#include <QLocale>
#include <gtest/gtest.h>

// HDF5 1.10.8 (Debian 12) frees nothing of what it allocated on two error paths these tests take
// on purpose: opening a file whose metadata is damaged, and a write that the disk refuses. Both
// are inside the library, whose frames carry no symbols, so the library is named as a module.
// LeakSanitizer asks for this when it is linked in; otherwise nothing calls it.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libhdf5_serial.so\n";
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

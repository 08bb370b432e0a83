// The parameter window in the desktop's font, whatever its size: every number in full.
#include "eeprom_window_fixture.h"

#include <QFont>

namespace {

// The longest texts the fields show: negative scientific values with a two-digit exponent.
void fillWidestNumbers(DeviceParameters &p)
{
    for (int i = 0; i < 5; ++i) {
        p.Detector.WaveLengthCalibration[i] = -8.2e-10f;
        for (int sensor = 0; sensor < 3; ++sensor)
            p.TemperatureSensors[sensor][i] = -8.2e-10f;
    }
    for (int i = 0; i < 8; ++i)
        p.Detector.NLCalibration[i] = -8.2e-10;
    p.Detector.ExtOffset = -8.2e-10f;
}

TEST_F(EEpromWindowTest, EveryNumberFieldShowsItsWholeTextAtItsStart)
{
    fillWidestNumbers(record());
    for (const int points : {9, 12}) {
        QFont font = window.font();
        font.setPointSize(points);
        window.setFont(font);
        showWindow();
        EXPECT_EQ(edit("edtWLX4")->text().size(), QStringLiteral("-8.2000000E-10").size());
        for (QLineEdit *field : window.findChildren<QLineEdit *>()) {
            if (field->objectName() == "edtUserFriendly" || field->text().isEmpty())
                continue;   // a name, in a field that takes the window's width
            EXPECT_EQ(field->cursorPosition(), 0) << field->objectName() << " at " << points << " pt";
            EXPECT_TRUE(showsWholeText(field)) << field->objectName() << " " << field->text() << " at " << points << " pt";
        }
    }
}

} // namespace

// The SD card time stamp from the computer's clock: the check box runs the timer, each tick
// writes the date and time in parts and packed, and a save stores the packed numbers.
#include "eeprom_window_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// Drives the window's time stamp controls from a clock the tests set themselves. setClock()
// replaces the clock source, Timer1Timer() is then called directly or reached through the running
// timer, and the edits are compared with the expected parts and packed numbers. The clock has to
// be set before the tick that should read it, and the window has to be visible, because a hidden
// one ignores ticks. The fixture's TearDown() puts the clock source back after each test.
class EEpromTimeStampTest : public EEpromWindowTest {
protected:
    void setClock(const QDateTime &now)
    {
        // The time is captured by value, so the clock stands still and each reading gives the same
        // moment.
        setClockSource([now] { return now; });
    }
    QTimer *timer() { return window.findChild<QTimer *>(QStringLiteral("Timer1")); }
};

TEST_F(EEpromTimeStampTest, TickWritesTheClocksDateAndTimeAndSaveStoresThem)
{
    setClock(QDateTime(QDate(2024, 5, 17), QTime(13, 45, 59)));
    // A copy of the stored bytes from before the showing, to compare with what the save writes.
    const std::vector<uint8_t> original = fake::library().parameters;
    window.show();
    box("chkGetTimeStampFromPC")->click();
    ASSERT_TRUE(timer()->isActive());
    // Calls the handler directly, so the test need not wait for the timer's interval of 2000 ms.
    window.Timer1Timer();

    const int dateNr = 17 + 5 * 32 + 44 * 512;
    // The seconds are stored in units of two: 59 / 2 = 29.5 goes to the even 30. The packed time
    // is 30 + 1440 + 26624 = 28094.
    const int timeNr = 30 + 45 * 32 + 13 * 2048;
    const std::vector<std::pair<const char *, QString>> shown = {
        {"edtYears", "44"},    {"edtMonths", "5"},    {"edtDays", "17"},  {"edtDateNr", QString::number(dateNr)},
        {"edtSeconds", "30"},  {"edtMinutes", "45"},  {"edtHours", "13"}, {"edtTimeNr", QString::number(timeNr)},
    };
    for (const auto &[name, text] : shown)
        EXPECT_EQ(edit(name)->text(), text) << name;

    save();
    const std::vector<uint8_t> bytes = written();
    // Only the stamp may differ, although many other fields hold values their displayed text
    // cannot reproduce.
    EXPECT_TRUE(equalOutside(original, bytes, {RECORD_FIELD(SDCard.TimeStamp)}));
    EXPECT_EQ(fieldAt<uint16_t>(bytes, offsetof(DeviceParameters, SDCard.TimeStamp.DateNr)), dateNr);
    EXPECT_EQ(fieldAt<uint16_t>(bytes, offsetof(DeviceParameters, SDCard.TimeStamp.TimeNr)), timeNr);
}

TEST_F(EEpromTimeStampTest, SecondsHalvedToTheEvenNeighbour)
{
    window.show();
    // Odd seconds give the ties: 5 / 2 = 2.5 goes down to 2, while 7 / 2 = 3.5 goes up to 4.
    const std::pair<int, int> halves[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 2}, {7, 4}, {58, 29}, {59, 30}};
    for (const auto &[seconds, half] : halves) {
        // At midnight the hours and minutes add nothing, so the packed time equals the halved
        // seconds.
        setClock(QDateTime(QDate(1980, 1, 1), QTime(0, 0, seconds)));
        window.Timer1Timer();
        EXPECT_EQ(edit("edtSeconds")->text(), QString::number(half)) << seconds;
        EXPECT_EQ(edit("edtTimeNr")->text(), QString::number(half)) << seconds;
    }
    // Years count from 1980, so this date has a year part of 0 and packs to 33.
    EXPECT_EQ(edit("edtDateNr")->text(), QString::number(1 * 32 + 1));
}

TEST_F(EEpromTimeStampTest, HiddenWindowIgnoresTheTick)
{
    window.show();
    window.hide();
    setClock(QDateTime(QDate(2024, 5, 17), QTime(13, 45, 59)));
    window.Timer1Timer();
    EXPECT_EQ(edit("edtYears")->text(), "44");   // still the record's stamp
    // The seconds tell the two sources apart: the record holds 15, while a tick at this clock
    // would write 30.
    EXPECT_EQ(edit("edtSeconds")->text(), "15");
}

TEST_F(EEpromTimeStampTest, BoxSwitchesTheTimerWhichOutlivesTheShowing)
{
    window.show();
    box("chkGetTimeStampFromPC")->setChecked(true);
    EXPECT_TRUE(timer()->isActive());
    window.hide();
    // The new showing reads the record again but must leave the box and its timer alone.
    showWindow();
    EXPECT_TRUE(box("chkGetTimeStampFromPC")->isChecked());
    EXPECT_TRUE(timer()->isActive());

    // The timer's own ticks reach the handler.
    setClock(QDateTime(QDate(2030, 12, 31), QTime(23, 59, 58)));
    // Shortens the wait from 2000 ms to 1 ms; the timer is already active and goes on with the new
    // interval.
    timer()->setInterval(1);
    QElapsedTimer waited;
    waited.start();
    // Ticks arrive only while events are processed. The limit of two seconds ends the loop if none
    // comes, and the check below then fails.
    while (edit("edtYears")->text() != "50" && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(edit("edtYears")->text(), "50");

    box("chkGetTimeStampFromPC")->setChecked(false);
    EXPECT_FALSE(timer()->isActive());
    // Stopping the timer keeps the last values written and does not bring back the record's 13
    // hours.
    EXPECT_EQ(edit("edtHours")->text(), "23");
}

}  // namespace

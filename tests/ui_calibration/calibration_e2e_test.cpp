// The calibration window on the simulated board, whose lamp has its lines at their true
// wavelengths whatever the record says: a record whose polynomial is off (shifted 1.5 nm,
// stretched 0.3 %) is calibrated and written from the window, after which the main window's axis,
// read again from the library, puts the lines' centroids on their tabulated wavelengths. A
// spectrum with too few lines in view refuses the orders it cannot support.
#include "calibration_window.h"
#include "chart_widget.h"
#include "main_window.h"
#include "spectrum/peak_measure.h"
#include "live_spectrum_tools.h"
#include "residual_plot.h"
#include "simulated_board.h"

#include <QComboBox>
#include <QLocale>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <memory>

namespace {

class CalibrationWindowEndToEnd : public SimulatedBoardTest {
protected:
    CalibrationWindowEndToEnd() : SimulatedBoardTest("CAL2048:10:2048") {}

    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        // The known-line list of the operator stays in this test's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(stateFolder.filePath(QStringLiteral("config"))));
        form = std::make_unique<MainWindow>();
        form->btnCommunication->click();
        form->btnActivate->click();
        ASSERT_NE(form->session().activeHandle(), InvalidDeviceHandle);
    }
    void TearDown() override
    {
        form.reset();
        SimulatedBoardTest::TearDown();
    }

    WavelengthPolynomial storedPolynomial()
    {
        ParameterRecord record;
        EXPECT_TRUE(form->session().readParameters(record).ok);
        WavelengthPolynomial polynomial{};
        for (std::size_t i = 0; i < polynomial.size(); ++i)
            polynomial[i] = record.fields().Detector.WaveLengthCalibration[i];
        return polynomial;
    }

    // Shifted by 1.5 nm and stretched by 0.3 %, written, and the device activated again so that
    // the main window starts from that axis.
    void storeOffPolynomial()
    {
        const WavelengthPolynomial factory = storedPolynomial();
        ASSERT_TRUE(form->session()
                        .updateParameters([&](DeviceParameters &p) {
                            for (std::size_t i = 0; i < factory.size(); ++i)
                                p.Detector.WaveLengthCalibration[i] = float(factory[i] * 1.003 + (i == 0 ? 1.5 : 0.0));
                        })
                        .ok());
        form->btnDeactivate->click();
        form->sgShowList->setCurrentCell(0, 0);
        form->btnActivate->click();
        ASSERT_NE(form->session().activeHandle(), InvalidDeviceHandle);
    }

    // One spectrum in the main window, drawn on its chart.
    void measureInMainWindow(const char *start, const char *stop)
    {
        form->edtStartPixel->setText(QString::fromLatin1(start));
        form->edtStopPixel->setText(QString::fromLatin1(stop));
        form->edtIntegrationTime->setText(QStringLiteral("10"));
        form->edtNrOfAverages->setText(QStringLiteral("1"));
        form->edtNrOfScans->setText(QStringLiteral("1"));
        bool finished = false;
        const QMetaObject::Connection connection =
            QObject::connect(&form->session(), &DeviceSession::scanFinished, [&] { finished = true; });
        form->btnStartMeasurement->click();
        const bool drawn = waitFor([&] {
            return finished && !form->session().spectrumWaiting() && !form->liveValuesWaiting();
        });
        QObject::disconnect(connection);
        ASSERT_TRUE(drawn);
    }

    // The centroid on the main window's chart of the line nearest `nm`.
    double centroidOnChart(double nm)
    {
        const SeriesView view = form->Chart1->series()->view();
        std::size_t nearest = 0;
        for (std::size_t i = 0; i < view.count; ++i)
            if (std::abs(view.x[i] - nm) < std::abs(view.x[nearest] - nm))
                nearest = i;
        const PeakMeasurement line = measurePeak(view, nearest > 3 ? nearest - 3 : 0, nearest + 3);
        EXPECT_TRUE(line.found && !line.saturated) << nm;
        return line.centroid;
    }

    std::unique_ptr<MainWindow> form;
};

TEST_F(CalibrationWindowEndToEnd, OffAxisIsCalibratedWrittenAndShownOnTheMainWindowsAxis)
{
    // A locale that groups thousands: 1,355.49 is what a wavelength must never read as.
    struct LocaleBack {
        QLocale saved;
        ~LocaleBack() { QLocale::setDefault(saved); }
    } localeBack;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    storeOffPolynomial();
    measureInMainWindow("0", "2047");
    EXPECT_GT(std::abs(centroidOnChart(547.7) - 546.074), 1.0);   // well off before

    CalibrationWindow *window = form->calibrationWindow();
    window->show();
    window->edtCalIntegrationTime->setText(QStringLiteral("10"));
    window->cbOrder->setCurrentIndex(1);   // order 2
    window->btnTakeSpectrum->click();
    ASSERT_TRUE(waitFor([&] { return window->btnTakeSpectrum->isEnabled(); }));
    const Calibration fitted = window->calibration();
    ASSERT_TRUE(fitted.ok) << fitted.error.toStdString() << window->lblSpectrum->text().toStdString()
                           << messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(fitted.order, 2);
    EXPECT_LT(fitted.rms, 0.05);
    EXPECT_EQ(window->lblRms->text(),
              QStringLiteral("RMS residual: %1 nm over %2 lines").arg(fitted.rms, 0, 'f', 4).arg(fitted.lines.size()));
    EXPECT_EQ(window->tblCalLines->rowCount(), int(fitted.lines.size()));
    EXPECT_EQ(window->plotResiduals->points().size(), fitted.lines.size());
    EXPECT_FALSE(window->plotAxisChange->points().empty());
    EXPECT_EQ(window->lstNotUsed->count(), int(fitted.skipped.size()));
    EXPECT_TRUE(window->lblAxis->text().startsWith(QLatin1String("Axis before: ")));
    ASSERT_TRUE(window->btnWriteCalibration->isEnabled());
    // Numbers as numbers, whatever the locale groups thousands with.
    const auto tableTexts = [&] {
        QStringList texts;
        for (int row = 0; row < window->tblCalLines->rowCount(); ++row)
            for (int column = 0; column < window->tblCalLines->columnCount(); ++column)
                texts << window->tblCalLines->item(row, column)->text();
        return texts;
    };
    const QStringList before = tableTexts();
    EXPECT_FALSE(before.join(QLatin1Char('|')).contains(QLatin1Char(','))) << before.join(QLatin1Char('|')).toStdString();
    // The spectrum with every line found marked: the matched by their known wavelength, the
    // others with why they were not used.
    const std::vector<ChartPeakLabel> &marks = window->chartCalSpectrum->peakLabels();
    ASSERT_EQ(marks.size(), fitted.lines.size() + fitted.skipped.size());
    EXPECT_EQ(window->chartCalSpectrum->series()->count(), 2048);
    for (std::size_t i = 0; i < fitted.lines.size(); ++i)
        EXPECT_EQ(marks[i].text, QString::number(fitted.lines[i].known, 'f', 3)) << i;
    for (std::size_t i = 0; i < fitted.skipped.size(); ++i)
        EXPECT_EQ(marks[fitted.lines.size() + i].text, QStringLiteral("not used: ") + fitted.skipped[i].reason) << i;
    const QString axis = window->lblAxis->text();

    window->btnWriteCalibration->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window->lblWritten->text().startsWith(QLatin1String("Written; the record as it was is kept in ")));
    // Before and after stay as they were written, side by side, until the window opens again.
    EXPECT_EQ(tableTexts(), before);
    EXPECT_EQ(window->lblAxis->text(), axis);
    EXPECT_FALSE(window->plotAxisChange->points().empty());
    EXPECT_FALSE(window->btnWriteCalibration->isEnabled());
    EXPECT_EQ(storedPolynomial(), fitted.after);
    // The main window's axis is the library's new one.
    const std::vector<double> &wavelengths = form->session().device().Wavelengths;
    ASSERT_EQ(wavelengths.size(), 2048u);
    EXPECT_NEAR(wavelengths[1000], wavelengthOfPixel(fitted.after, 1000), 1e-9);
    EXPECT_EQ(form->Chart1->bottomAxisMinimum(), wavelengths[form->session().device().CurrentStartPixel]);
    EXPECT_EQ(form->Chart1->bottomAxisMaximum(), wavelengths[form->session().device().CurrentStopPixel]);
    EXPECT_EQ(form->Chart1->series()->view().x[100], wavelengths[100]);   // the spectrum shown, relabelled

    // A fresh spectrum at an integration time where these lines do not saturate.
    window->hide();
    measureInMainWindow("0", "2047");
    for (const double nm : {404.656, 435.833, 546.074, 763.511})
        EXPECT_NEAR(centroidOnChart(nm), nm, 0.05);
}

TEST_F(CalibrationWindowEndToEnd, OpeningStopsAndHoldsTheMainRunAndKeepsItsDarkWithAMessage)
{
    form->edtIntegrationTime->setText(QStringLiteral("100"));
    form->edtNrOfAverages->setText(QStringLiteral("1"));
    ASSERT_EQ(form->session().setDigitalOutput(9, 1), 0);   // the simulated board's shutter
    form->spnTakeSpectra->setValue(2);
    form->btnTakeDark->click();
    ASSERT_TRUE(waitFor([&] { return !form->spectrumTools().isTaking() && form->btnStartMeasurement->isEnabled(); }));
    ASSERT_EQ(form->session().setDigitalOutput(9, 0), 0);
    const std::vector<double> dark = form->spectrumTools().stored(StoredKind::Dark).values;
    ASSERT_FALSE(dark.empty());

    form->edtNrOfScans->setText(QStringLiteral("-1"));
    form->btnStartMeasurement->click();
    ASSERT_FALSE(form->btnStartMeasurement->isEnabled());
    // Inside the window: the run stopped, and the window says so; a 10 ms spectrum of its own.
    bool checked = false;
    QTimer::singleShot(0, form.get(), [&] {
        CalibrationWindow *window = form->calibrationWindow();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(form->btnStartMeasurement->isEnabled()) << "the main run is stopped";
        EXPECT_TRUE(window->lblMainRun->isVisibleTo(window));
        EXPECT_TRUE(window->lblMainRun->text().contains(QLatin1String("stopped"))) << window->lblMainRun->text().toStdString();
        window->edtCalIntegrationTime->setText(QStringLiteral("10"));
        window->btnTakeSpectrum->click();
        EXPECT_TRUE(waitFor([&] { return window->btnTakeSpectrum->isEnabled(); }));
        checked = true;
        window->reject();
    });
    form->btnCalibration->click();
    ASSERT_TRUE(checked);
    // The main window's dark is kept as it was, and the operator is told.
    EXPECT_EQ(form->spectrumTools().stored(StoredKind::Dark).values, dark);
    EXPECT_TRUE(form->StatusBar1->currentMessage().startsWith(QLatin1String("Dark and reference kept (")))
        << form->StatusBar1->currentMessage().toStdString();
}

TEST_F(CalibrationWindowEndToEnd, OrdersBeyondTheLinesOfTheShownSpectrumAreRefused)
{
    // Pixels 430 to 800: 404.66, 435.83 and 546.07 nm only.
    measureInMainWindow("430", "800");
    CalibrationWindow *window = form->calibrationWindow();
    window->show();
    window->cbOrder->setCurrentIndex(1);
    window->btnUseShownSpectrumClick();
    ASSERT_TRUE(window->calibration().ok) << window->calibration().error.toStdString();
    EXPECT_EQ(window->tblCalLines->rowCount(), 3);
    EXPECT_TRUE(window->btnWriteCalibration->isEnabled());
    for (const int order : {3, 4}) {
        window->cbOrder->setCurrentIndex(order - 1);
        EXPECT_FALSE(window->calibration().ok);
        EXPECT_EQ(window->lblFitResult->text(),
                  QStringLiteral("Order %1 needs at least %2 matched lines; 3 matched").arg(order).arg(order + 1));
        EXPECT_FALSE(window->btnWriteCalibration->isEnabled());
        EXPECT_TRUE(window->lblRms->text().isEmpty());
    }
}

}  // namespace

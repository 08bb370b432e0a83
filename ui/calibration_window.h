// The wavelength calibration window: a spectrum of a line lamp (taken here, or the one the main
// window shows), the lines matched and the record's polynomial fitted at the order chosen, each
// line's residual in a table and a plot, the RMS, the new axis against the old, the lines not
// used and why; and the write of the new polynomial through the record's guard.
#pragma once

#include "calibration/known_lines.h"
#include "session/measurement_run.h"
#include "session/spectrum_listener.h"
#include "calibration/wavelength_calibration.h"

#include <QDialog>

#include <functional>
#include <vector>

class ChartWidget;
class DeviceSession;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class ResidualPlot;

class CalibrationWindow : public QDialog, private SpectrumListener {
public:
    // `shownSpectrum` gives the spectrum the main window shows; `wavelengthsWritten` runs after a
    // new polynomial is in the record, so that the main window reads its axis again.
    CalibrationWindow(DeviceSession &session, KnownLineStore lines, std::function<SeriesView()> shownSpectrum,
                      std::function<void()> wavelengthsWritten, QWidget *parent = nullptr);
    ~CalibrationWindow() override;

    void btnTakeSpectrumClick();
    void btnUseShownSpectrumClick();
    void cbOrderChange();
    void btnKnownLinesClick();
    void btnWriteCalibrationClick();

    const Calibration &calibration() const { return m_calibration; }
    // What the window says of the main window's run, which measures nothing while it is open.
    void setMainRunNote(const QString &text);

    QLineEdit *edtCalIntegrationTime = nullptr;
    QLineEdit *edtCalAverages = nullptr;
    QPushButton *btnTakeSpectrum = nullptr;
    QPushButton *btnUseShownSpectrum = nullptr;
    QLabel *lblSpectrum = nullptr;
    QComboBox *cbOrder = nullptr;
    QPushButton *btnKnownLines = nullptr;
    QLabel *lblKnownLines = nullptr;
    QTableWidget *tblCalLines = nullptr;
    ResidualPlot *plotResiduals = nullptr;
    ResidualPlot *plotAxisChange = nullptr;
    QLabel *lblRms = nullptr;
    QLabel *lblFitResult = nullptr;
    QLabel *lblAxis = nullptr;
    QListWidget *lstNotUsed = nullptr;
    QPushButton *btnWriteCalibration = nullptr;
    QLabel *lblWritten = nullptr;
    QPushButton *btnClose = nullptr;
    ChartWidget *chartCalSpectrum = nullptr;   // the spectrum, its lines marked
    QLabel *lblMainRun = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void spectrumFetched(const FetchedSpectrum &spectrum) override;
    void takeFinished(const MeasurementRun::Outcome &outcome);
    void stopListening();
    void loadKnownLines();
    void calibrate();
    void showCalibration();
    void showSpectrumLines();

    DeviceSession &m_session;
    KnownLineStore m_store;
    std::function<SeriesView()> m_shownSpectrum;
    std::function<void()> m_wavelengthsWritten;
    std::vector<KnownLine> m_knownLines;

    // The spectrum calibrated on: values and flags of pixels from m_firstPixel on.
    std::vector<double> m_values;
    std::vector<uint8_t> m_saturated;
    std::size_t m_firstPixel = 0;
    QString m_spectrumText;

    MeasurementRun m_run;
    SpectrumRegistration m_listens;   // while a spectrum of our own is on its way
    Calibration m_calibration;
    std::vector<double> m_wavelengths;   // of m_values, on the axis the fit started from
    // A write leaves its before and after on show until the window is opened again.
    bool m_written = false;
};

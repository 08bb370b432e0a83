#include "peak_list_window.h"

#include "peak_list.h"

#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

PeakListWindow::PeakListWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPeakList"));
    setWindowTitle(QStringLiteral("Peak list"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cbPeakThreshold = new QComboBox(this);
    cbPeakThreshold->setObjectName(QStringLiteral("cbPeakThreshold"));
    cbPeakThreshold->addItems({QStringLiteral("Fraction of the highest point"), QStringLiteral("Height above baseline")});
    spnPeakThreshold = new QDoubleSpinBox(this);
    spnPeakThreshold->setObjectName(QStringLiteral("spnPeakThreshold"));
    spnPeakThreshold->setDecimals(4);
    spnPeakThreshold->setRange(0.0, 1e9);
    spnPeakThreshold->setValue(0.05);
    spnPeakSeparation = new QDoubleSpinBox(this);
    spnPeakSeparation->setObjectName(QStringLiteral("spnPeakSeparation"));
    spnPeakSeparation->setDecimals(2);
    spnPeakSeparation->setRange(0.0, 10000.0);
    spnPeakSeparation->setValue(1.0);
    spnPeakSeparation->setSuffix(QStringLiteral(" nm"));
    form->addRow(QStringLiteral("Threshold"), cbPeakThreshold);
    form->addRow(QString(), spnPeakThreshold);
    form->addRow(QStringLiteral("Minimum separation"), spnPeakSeparation);
    layout->addLayout(form);

    tblPeaks = new QTableWidget(0, 4, this);
    tblPeaks->setObjectName(QStringLiteral("tblPeaks"));
    tblPeaks->setHorizontalHeaderLabels(
        {QStringLiteral("Wavelength (nm)"), QStringLiteral("FWHM (nm)"), QStringLiteral("Height"), QStringLiteral("Pixel")});
    tblPeaks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPeaks->verticalHeader()->hide();
    tblPeaks->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(tblPeaks, 1);
    btnCopyPeaks = new QPushButton(QStringLiteral("Copy"), this);
    btnCopyPeaks->setObjectName(QStringLiteral("btnCopyPeaks"));
    layout->addWidget(btnCopyPeaks, 0, Qt::AlignRight);
    resize(420, 360);

    connect(btnCopyPeaks, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(m_text); });
    const auto changed = [this] {
        if (m_changed)
            m_changed(search());
    };
    connect(cbPeakThreshold, &QComboBox::currentIndexChanged, this, changed);
    connect(spnPeakThreshold, &QDoubleSpinBox::valueChanged, this, changed);
    connect(spnPeakSeparation, &QDoubleSpinBox::valueChanged, this, changed);
}

PeakSearch PeakListWindow::search() const
{
    PeakSearch search;
    if (cbPeakThreshold->currentIndex() == 0)
        search.minimumFraction = spnPeakThreshold->value();
    else
        search.minimumHeight = spnPeakThreshold->value();
    search.minimumSeparation = spnPeakSeparation->value();
    return search;
}

void PeakListWindow::showPeaks(const std::vector<PeakMeasurement> &peaks, const SeriesView &series)
{
    m_text = peakTable(peaks, series, '\t');
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    tblPeaks->setRowCount(int(peaks.size()));
    const auto set = [this](int row, int column, const QString &text) {
        QTableWidgetItem *item = tblPeaks->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tblPeaks->setItem(row, column, item);
        }
        if (item->text() != text)
            item->setText(text);
    };
    for (int row = 0; row < int(peaks.size()); ++row) {
        const PeakMeasurement &peak = peaks[std::size_t(row)];
        set(row, 0, locale.toString(peak.centroid, 'f', 2));
        set(row, 1, peak.saturated ? QStringLiteral("saturated") : locale.toString(peak.width, 'f', 2));
        set(row, 2, locale.toString(peak.height, 'g', 5));
        set(row, 3, QString::number(qulonglong(series.firstPixel + peak.top)));
    }
}

// Every window on a screen of 1280 x 720 logical pixels (or the size given with --screen), in the
// desktop's font at 9 and 12 pt: each opens within the screen, and sized down to it, still lets
// the operator reach every control, in sight or by scrolling.
#include "acceptance_window.h"
#include "analog_io_window.h"
#include "chart_widget.h"
#include "digital_io_window.h"
#include "fake_mx7730.h"
#include "main_window.h"
#include "parameter_window.h"
#include "peak_list_window.h"
#include "recording_window.h"
#include "results_window.h"
#include "qstring_printer.h"
#include "window_test_support.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

QSize Screen(1280, 720);   // logical pixels; --screen=WxH changes it

// The controls are the named widgets; the rest are their labels, layouts and Qt's own parts.
QList<QWidget *> controlsOf(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_"))
            || !widget->isVisibleTo(window))
            continue;
        // Controls inside another named control (the list's parts) go with it.
        bool inner = false;
        for (QWidget *parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
            inner = inner || (qobject_cast<QAbstractScrollArea *>(parent) && !qobject_cast<QScrollArea *>(parent));
        if (!inner)
            controls << widget;
    }
    return controls;
}

// Inside the window, or inside a scrolled page that is itself inside the window, and not squeezed
// below what it needs.
void expectReachable(QWidget *window, QWidget *control)
{
    const char *name = qPrintable(control->objectName());
    QWidget *area = nullptr;
    for (QWidget *parent = control->parentWidget(); parent && parent != window; parent = parent->parentWidget()) {
        if (qobject_cast<QScrollArea *>(parent)) {
            area = parent;
            break;
        }
    }
    if (area) {
        QWidget *page = static_cast<QScrollArea *>(area)->widget();
        const QRect onPage(control->mapTo(page, QPoint(0, 0)), control->size());
        EXPECT_TRUE(page->rect().contains(onPage)) << name << " beyond its page";
        control = area;
    }
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    EXPECT_TRUE(window->rect().contains(inWindow)) << name << " at " << inWindow.x() << "," << inWindow.y() << " "
                                                   << inWindow.width() << "x" << inWindow.height() << " beyond "
                                                   << window->width() << "x" << window->height();
    EXPECT_GE(control->height(), std::min(control->minimumSizeHint().height(), control->sizeHint().height()))
        << name << " squeezed";
}

// Runs `visit` on each page of the window's tab widget in turn, or once for a window without one.
void forEachPage(QWidget *window, const std::function<void()> &visit)
{
    const auto tabs = window->findChildren<QTabWidget *>();
    const int pages = tabs.isEmpty() ? 1 : tabs.first()->count();
    for (int page = 0; page < pages; ++page) {
        if (!tabs.isEmpty())
            tabs.first()->setCurrentIndex(page);
        QCoreApplication::processEvents();
        visit();
    }
}

void expectFitsTheScreen(QWidget *window)
{
    window->show();
    window->resize(window->size().boundedTo(Screen));
    QCoreApplication::processEvents();
    EXPECT_LE(window->width(), Screen.width()) << qPrintable(window->objectName());
    EXPECT_LE(window->height(), Screen.height()) << qPrintable(window->objectName());
    forEachPage(window, [&] {
        for (QWidget *control : controlsOf(window))
            expectReachable(window, control);
    });
    window->hide();
}

QString geometryText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Shown as the program shows it, without a resize: the window, its frame included, and the
// `lowest` controls are within the screen's available area; a window given a size keeps it where
// that fits.
void expectOpensWithinTheScreen(QWidget *window, const QList<QWidget *> &lowest = {})
{
    const bool sized = window->testAttribute(Qt::WA_Resized);
    const QSize given = window->size();
    window->show();
    QCoreApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    ASSERT_EQ(available.size(), Screen);
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << qPrintable(window->objectName()) << " at " << geometryText(frame)
                                           << " on " << geometryText(available);
    // Where the given size fits (no smaller than the layout allows), it is kept.
    const QSize wanted = given.expandedTo(window->minimumSize());
    if (sized && wanted.width() + frame.width() - window->width() <= available.width()
        && wanted.height() + frame.height() - window->height() <= available.height()) {
        EXPECT_EQ(window->size(), wanted) << qPrintable(window->objectName());
    }
    for (QWidget *control : lowest) {
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        EXPECT_TRUE(control->isVisible()) << qPrintable(control->objectName());
        EXPECT_TRUE(available.contains(onScreen)) << qPrintable(control->objectName()) << " at "
                                                  << geometryText(onScreen);
    }
    window->hide();
}

class ScreenFitTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        fake::reset();
        QFont font = QApplication::font();
        font.setPointSize(GetParam());
        QApplication::setFont(font);
    }

    MessageCapture messages;   // the parameter window reads the record when shown
    DeviceSession session;
};

TEST_P(ScreenFitTest, MainWindow)
{
    MainWindow window(session);
    EXPECT_EQ(window.size(), QSize(1022, 743));
    expectFitsTheScreen(&window);
}

TEST_P(ScreenFitTest, MainWindowOpensWithinTheScreen)
{
    MainWindow window(session);
    expectOpensWithinTheScreen(&window, {window.StatusBar1, window.chkDisableGraph, window.btnShowEEProm,
                                         window.btnStopMeasurement});
}

// Grown, the main window gives the room to the chart; the controls keep their size.
TEST_P(ScreenFitTest, TheChartTakesTheRoomTheMainWindowGains)
{
    MainWindow window(session);
    window.show();
    QCoreApplication::processEvents();
    const QSize chart = window.Chart1->size();
    QHash<QWidget *, QSize> controls;
    for (QWidget *control : controlsOf(&window)) {
        // The device list, shortened on a small screen, may show more of its rows.
        if (control != window.Chart1 && !window.Chart1->isAncestorOf(control) && control != window.StatusBar1
            && control != window.sgShowList)
            controls.insert(control, control->size());
    }
    window.resize(window.size() + QSize(200, 150));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Chart1->size(), chart + QSize(200, 150));
    for (auto it = controls.cbegin(); it != controls.cend(); ++it)
        EXPECT_EQ(it.key()->size(), it.value()) << qPrintable(it.key()->objectName());
    EXPECT_LE(window.sgShowList->height(), window.sgShowList->maximumHeight());
}

TEST_P(ScreenFitTest, SecondaryWindowsOpenWithinTheScreen)
{
    ParameterWindow eeprom(session);
    expectOpensWithinTheScreen(&eeprom);
    DigitalIoWindow digIO(session);
    expectOpensWithinTheScreen(&digIO);
    AnalogIoWindow anIO(session);
    expectOpensWithinTheScreen(&anIO);
}

TEST_P(ScreenFitTest, ParameterWindow)
{
    ParameterWindow window(session);
    expectFitsTheScreen(&window);
}

TEST_P(ScreenFitTest, DigitalIoWindow)
{
    DigitalIoWindow window(session);
    expectFitsTheScreen(&window);
}

TEST_P(ScreenFitTest, AnalogIoWindow)
{
    AnalogIoWindow window(session);
    expectFitsTheScreen(&window);
}

// Every drop-down's list opens within the screen, however many entries it has and wherever its
// box stands in its window.
TEST_P(ScreenFitTest, EveryDropDownOpensWithinTheScreen)
{
    MainWindow main(session);
    ParameterWindow eeprom(session);
    DigitalIoWindow digIO(session);
    AnalogIoWindow anIO(session);
    AcceptanceWindow acceptance(session);
    RecordingWindow recordings;
    ResultsWindow results;
    PeakListWindow peaks;
    QStringList opened;
    for (QWidget *window : std::initializer_list<QWidget *>{&main, &eeprom, &digIO, &anIO, &acceptance, &recordings, &results, &peaks}) {
        window->show();
        QCoreApplication::processEvents();
        const QRect available = window->screen()->availableGeometry();
        forEachPage(window, [&] {
            for (QComboBox *box : window->findChildren<QComboBox *>()) {
                if (!box->isVisible() || box->count() == 0)
                    continue;
                box->showPopup();
                QCoreApplication::processEvents();
                const QWidget *list = box->view()->window();
                EXPECT_TRUE(list->isVisible()) << qPrintable(box->objectName());
                EXPECT_TRUE(available.contains(list->frameGeometry()))
                    << qPrintable(window->objectName()) << "." << qPrintable(box->objectName()) << " at "
                    << geometryText(list->frameGeometry()) << " on " << geometryText(available);
                box->hidePopup();
                opened << box->objectName();
            }
        });
        window->hide();
    }
    for (const char *box : {"cbSpectrumMode", "cbShutterOutput"})
        EXPECT_TRUE(opened.contains(QLatin1String(box))) << box << " not opened: " << opened.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(FontPoints, ScreenFitTest, ::testing::Values(9, 12),
                         [](const ::testing::TestParamInfo<int> &point) { return std::to_string(point.param) + "pt"; });

} // namespace

// The scale factor (--scale-factor=1.5) and the screen's logical size (--screen=1920x1080) come
// from the command line and are set before the application reads them.
int main(int argc, char **argv)
{
    double factor = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--scale-factor=", 15) == 0) {
            qputenv("QT_SCALE_FACTOR", QByteArray(argv[i] + 15));
            factor = std::atof(argv[i] + 15);
        } else if (std::strncmp(argv[i], "--screen=", 9) == 0) {
            int width = 0;
            int height = 0;
            if (std::sscanf(argv[i] + 9, "%dx%d", &width, &height) == 2)
                Screen = QSize(width, height);
        }
    }
    // One offscreen screen of that size in device pixels, and window frames, as a desktop has.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "screen", "x": 0, "y": 0,
        "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(qRound(Screen.width() * factor))
                   .arg(qRound(Screen.height() * factor))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

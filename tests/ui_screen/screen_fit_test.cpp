// Every window on a screen of 1280 x 720 logical pixels, in the desktop's font at 9 and 12 pt:
// sized down to that, each still lets the operator reach every control, in sight or by scrolling.
#include "analog_io_window.h"
#include "digital_io_window.h"
#include "fake_mx7730.h"
#include "main_window.h"
#include "parameter_window.h"
#include "qstring_printer.h"
#include "window_test_support.h"

#include <QApplication>
#include <QFont>
#include <QScrollArea>
#include <QTabWidget>

#include <cstring>
#include <functional>
#include <memory>

namespace {

const QSize Screen(1280, 720);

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

void expectFitsTheScreen(QWidget *window)
{
    window->show();
    window->resize(window->size().boundedTo(Screen));
    QCoreApplication::processEvents();
    EXPECT_LE(window->width(), Screen.width()) << qPrintable(window->objectName());
    EXPECT_LE(window->height(), Screen.height()) << qPrintable(window->objectName());
    // Each page of a tab widget in turn.
    const auto tabs = window->findChildren<QTabWidget *>();
    const int pages = tabs.isEmpty() ? 1 : tabs.first()->count();
    for (int page = 0; page < pages; ++page) {
        if (!tabs.isEmpty())
            tabs.first()->setCurrentIndex(page);
        QCoreApplication::processEvents();
        for (QWidget *control : controlsOf(window))
            expectReachable(window, control);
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

INSTANTIATE_TEST_SUITE_P(FontPoints, ScreenFitTest, ::testing::Values(9, 12),
                         [](const ::testing::TestParamInfo<int> &point) { return std::to_string(point.param) + "pt"; });

} // namespace

// The scale factor comes from the command line (--scale-factor=1.5) and is set before the
// application reads it.
int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--scale-factor=", 15) == 0)
            qputenv("QT_SCALE_FACTOR", QByteArray(argv[i] + 15));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

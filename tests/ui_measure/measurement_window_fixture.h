// A main window with one device activated on the scripted fake library, a tick counter the test
// sets, and the message boxes captured.
#pragma once

#include "fake_mx7730.h"
#include "main_window.h"
#include "qstring_printer.h"
#include "session/system_clock.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <memory>

class MeasurementWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        setTickSource([this] { return tick; });
        form = std::make_unique<MainWindow>();
        lib().devices = {fake::identity("SN1", StatusAvailable)};
        form->btnCommunication->click();
        form->sgShowList->setCurrentCell(0, 0);
        form->btnActivate->click();
        ASSERT_EQ(form->session().device().ActiveHandle, 7);
        ASSERT_TRUE(form->btnStartMeasurement->isEnabled());
        lib().calls.clear();
    }

    void TearDown() override
    {
        form.reset();
        setTickSource({});
    }

    static fake::Library &lib() { return fake::library(); }

    QString status() const { return form->StatusBar1Panel1->text(); }

    void start() { form->btnStartMeasurement->click(); }

    // One finished measurement, delivered as the library delivers it, and the window's next
    // frame: what the message changed is then drawn.
    void deliver(intptr_t wParam)
    {
        fake::postMeasurementReady(wParam);
        processPostedEvents();
        drawNextFrame();
    }

    // Lets the window draw the values that wait for the end of the frame.
    void drawNextFrame()
    {
        QElapsedTimer waited;
        waited.start();
        while (form->liveValuesWaiting() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_FALSE(form->liveValuesWaiting()) << "no frame was drawn";
    }

    // A spectrum for the next MXS_GetScopeData.
    void queueSpectrum(uint32_t timeStamp, std::vector<double> values = {})
    {
        lib().scopeData.push_back({timeStamp, std::move(values)});
    }

    uint32_t tick = 100000;
    MessageCapture messages;
    std::unique_ptr<MainWindow> form;
};

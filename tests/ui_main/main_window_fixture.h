// A main window on the scripted library, with message boxes captured.
#pragma once

#include "fake_mx7730.h"
#include "qstring_printer.h"
#include "main_window.h"
#include "window_test_support.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        form = std::make_unique<MainWindow>();
    }

    fake::Library &lib() { return fake::library(); }

    void attach(const std::string &serial, uint8_t status = StatusAvailable)
    {
        lib().devices.push_back(fake::identity(serial, status));
    }

    void openCommunication() { form->btnCommunication->click(); }

    // Opens communication and activates the device in the first row.
    void activateFirst()
    {
        openCommunication();
        form->btnActivate->click();
    }

    QString cell(int row, int column) const { return form->sgShowList->item(row, column)->text(); }
    QString header(int column) const
    {
        const QTableWidgetItem *item = form->sgShowList->horizontalHeaderItem(column);
        return item ? item->text() : QStringLiteral("<none>");
    }

    // The nine buttons that follow the selected row's status, in the order they are set.
    std::vector<QPushButton *> deviceButtons() const
    {
        return {form->btnActivate, form->btnDeactivate, form->btnDigIO, form->btnAnIO,
                form->btnShowEEProm, form->btnReadMeasFromEEProm, form->btnWriteMeasToEEProm,
                form->btnStartMeasurement, form->btnStopMeasurement};
    }
    std::vector<bool> deviceButtonStates() const
    {
        std::vector<bool> states;
        for (QPushButton *button : deviceButtons())
            states.push_back(button->isEnabled());
        return states;
    }

    MessageCapture messages;
    std::unique_ptr<MainWindow> form;
};

// All nine disabled; only Activate; all but Activate.
inline const std::vector<bool> NoDeviceButtons(9, false);
inline const std::vector<bool> ActivateOnly = {true, false, false, false, false, false, false, false, false};
inline const std::vector<bool> InUseButtons = {false, true, true, true, true, true, true, true, true};

// The program's four windows over one device session, created in their order and kept together
// until the program ends.
#pragma once

#include "analog_io_window.h"
#include "session/device_session.h"
#include "digital_io_window.h"
#include "main_window.h"
#include "parameter_window.h"

struct ProgramWindows {
    ProgramWindows() { Form1.setSecondaryWindows(&frmDigIO, &frmAnIO, &frmEEprom); }

    DeviceSession session;   // first: it outlives the windows, and releases the library last
    MainWindow Form1{session};
    DigitalIoWindow frmDigIO{session, &Form1};
    AnalogIoWindow frmAnIO{session, &Form1};
    ParameterWindow frmEEprom{session, &Form1};
};

// The program's four windows, created in their order and kept together until the program ends.
#pragma once

#include "anio.h"
#include "digio.h"
#include "eeprom.h"
#include "main.h"

struct ProgramWindows {
    ProgramWindows() { Form1.setSecondaryWindows(&frmDigIO, &frmAnIO, &frmEEprom); }

    TForm1 Form1;   // first: its creation resets the shared state the others read
    TfrmDigIO frmDigIO{&Form1};
    TfrmAnIO frmAnIO{&Form1};
    TfrmEEprom frmEEprom{&Form1};
};

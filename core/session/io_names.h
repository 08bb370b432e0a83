// The board's digital inputs and outputs as every front end names them: the digital window's
// numbering (DO1..DO10, DI1..DI3), with the library's port in brackets wherever a number is
// shown, so that "DO10" in one window and "output 9" in another cannot be taken for two pins.
#pragma once

#include <QString>

QString digitalOutputName(int port);   // "DO10 (port 9)"
QString digitalInputName(int port);    // "DI1 (port 0)"

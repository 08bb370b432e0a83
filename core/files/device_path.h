// One device's file among several made by one run on several devices at once.
#pragma once

#include <QString>

// `path` with -SERIAL before its extension ("run.h5" for 2301001U1 is "run-2301001U1.h5"; "run"
// is "run-2301001U1").
QString pathForDevice(const QString &path, const QString &serial);

// Runs written out for other tools: CSV (one line per figure), JSON (the runs as `results show`
// prints them) and JUnit XML (a test suite per run, a test case per check) for CI dashboards.
#pragma once

#include "results/test_run.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

enum class ExportFormat { Csv, Json, Junit };

std::optional<ExportFormat> exportFormatNamed(const QString &name);
QByteArray exportRuns(const std::vector<TestRun> &runs, ExportFormat format);

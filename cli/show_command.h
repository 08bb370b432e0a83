// The show command: a recording's device, settings and figures as text or JSON, or its spectra as
// CSV in measure's columns. Reads a file still being written as far as it is flushed.
#pragma once

#include "cli_arguments.h"

// Returns the exit status or throws CommandError.
int runShow(const CliArguments &arguments);

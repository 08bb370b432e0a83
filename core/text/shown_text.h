// Text from a device or a file as it is shown: each control character written as an escape
// (\e, \n, \r, \t, \x07), so that a name can neither steer a terminal nor forge a line of output.
#pragma once

#include <QString>

enum class LineBreaks { Escaped, Kept };

// `text` with its control characters (C0, DEL, C1) escaped; with LineBreaks::Kept, line feeds
// and tabs stay, for output whose lines and columns are the program's own.
QString escapedControls(const QString &text, LineBreaks lineBreaks = LineBreaks::Escaped);

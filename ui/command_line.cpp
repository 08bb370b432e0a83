#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <iterator>

int CommandLineAnswer::print() const
{
    std::fputs(output.toLocal8Bit().constData(), stdout);
    std::fputs(error.toLocal8Bit().constData(), stderr);
    return exitCode;
}

QStringList commandLineArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

namespace {

// The options Qt's application takes from the command line, with one dash or two; the first
// group takes a value, after the option or joined to it by '='.
const char *const QtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "display", "geometry", "title", "name", "style", "stylesheet", "session", "qmljsdebugger", "fn", "font", "bg",
    "background", "fg", "foreground", "btn", "button", "visual", "ncols", "cmap", "im", "inputstyle"};
const char *const QtOptionsAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

bool isOneOf(const QString &name, const char *const *first, const char *const *last)
{
    return std::any_of(first, last, [&](const char *option) { return name == QLatin1String(option); });
}

// The arguments without Qt's own options and their values, which Qt takes later.
QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--")) {   // what follows are arguments, not options
            kept << arguments.mid(i);
            break;
        }
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            kept << argument;
            continue;
        }
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool joined = name.contains(QLatin1Char('='));
        name = name.section(QLatin1Char('='), 0, 0);
        if (isOneOf(name, std::begin(QtOptionsWithValue), std::end(QtOptionsWithValue))) {
            if (!joined)
                ++i;   // its value
        } else if (!isOneOf(name, std::begin(QtOptionsAlone), std::end(QtOptionsAlone))) {
            kept << argument;
        }
    }
    return kept;
}

} // namespace

CommandLineAnswer readCommandLine(const QStringList &arguments, UnknownOptions unknown)
{
    // Without the application, a mistake must be told here: the application would need a display
    // first, and end the program without one.
    if (unknown == UnknownOptions::Pass)
        return readCommandLine(withoutQtOptions(arguments), UnknownOptions::Refuse);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Test and demonstration program for MX7730 spectrometers."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    // A failed parse still reads the options it knows.
    const bool parsed = parser.parse(arguments);
    // Without the application, Qt cannot name the program in the usage line.
    const QString helpText = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                       QCoreApplication::applicationName());
    CommandLineAnswer answer;
    if (parser.isSet(help)) {
        answer.done = true;
        answer.output = helpText;
    } else if (parser.isSet(version)) {
        answer.done = true;
        answer.output = QCoreApplication::applicationName() + QLatin1Char(' ')
                        + QCoreApplication::applicationVersion() + QLatin1Char('\n');
    } else if (!parsed) {
        answer.done = true;
        answer.exitCode = UsageErrorExitCode;
        answer.error = parser.errorText() + QLatin1Char('\n') + helpText;
    } else if (!parser.positionalArguments().isEmpty()) {
        answer.done = true;
        answer.exitCode = UsageErrorExitCode;
        answer.error = QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first()
                       + QLatin1Char('\n') + helpText;
    }
    return answer;
}

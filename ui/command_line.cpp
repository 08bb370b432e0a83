#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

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

CommandLineAnswer readCommandLine(const QStringList &arguments, UnknownOptions unknown)
{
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
    } else if (!parsed && unknown == UnknownOptions::Refuse) {
        answer.done = true;
        answer.exitCode = 1;
        answer.error = parser.errorText() + QLatin1Char('\n') + helpText;
    } else if (!parser.positionalArguments().isEmpty() && unknown == UnknownOptions::Refuse) {
        answer.done = true;
        answer.exitCode = 1;
        answer.error = QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first()
                       + QLatin1Char('\n') + helpText;
    }
    return answer;
}

// SIGINT and SIGTERM turned into a Qt signal on the main thread. The handler only sets a flag and
// writes one byte to a pipe (both async-signal-safe); a socket notifier on the pipe's other end
// reports it from the event loop. The handlers are installed once and reset themselves, so a
// second Ctrl+C ends a program that does not react.
#pragma once

#include <QObject>

class QSocketNotifier;

class InterruptSignal : public QObject {
    Q_OBJECT

public:
    explicit InterruptSignal(QObject *parent = nullptr);
    ~InterruptSignal() override;

    // Whether a signal has arrived since the handlers were installed.
    static bool raised();

    // One line of standard input into `line` (at most `size` - 1 bytes); false at the input's
    // end or as soon as a signal arrives, whichever comes first: a prompt never outwaits Ctrl+C.
    static bool readLine(char *line, int size);

signals:
    void interrupted();

private:
    QSocketNotifier *m_notifier = nullptr;
};

// What a bench's disk and terminal do to the command line: a full disk or a file-size limit is a
// file error with the system's message and no file claiming to be whole; a node that is not a
// regular file is never written; Ctrl+C at a prompt ends the command at once with nothing written.
#include "cli_process.h"
#include "qstring_printer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the command line under faults of the file system and the terminal, and checks its exit
// status, its message and what is left on disk. FileFaults provides a full tmpfs, a limit on file
// size and an edited export; the tables Writers and Nodes supply the commands that write a file
// and the kinds of node they must refuse. OnTerminal adds a pseudo-terminal: a test starts the
// program there, waits for a prompt and then types Ctrl+C. Cases that need a mount or a special
// node are passed over where the system does not permit making one.
QByteArray contentOf(const QString &file)
{
    QFile opened(file);
    return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
}

class FileFaults : public CliProcessTest {
protected:
    // The tmpfs lies inside the test's state folder, so it has to be unmounted before that folder
    // can be removed.
    void TearDown() override
    {
        if (!mountPoint.isEmpty())
            ::umount(QFile::encodeName(mountPoint).constData());
    }

    QString path(const char *name) const { return stateFolder.filePath(QLatin1String(name)); }

    // A 64 KiB tmpfs of the test's own, filled to the byte; empty where mounting is not permitted.
    QString fullDisk()
    {
        const QString point = path("disk");
        QDir().mkpath(point);
        // Mounting needs privileges that a test run often lacks. The empty result lets the caller
        // skip its case instead of failing.
        if (::mount("tmpfs", QFile::encodeName(point).constData(), "tmpfs", 0, "size=64k") != 0)
            return {};
        // Set only after the mount has succeeded, so that TearDown unmounts nothing else.
        mountPoint = point;
        QFile fill(point + QStringLiteral("/fill"));
        // Unbuffered, so that each write goes to the file system and its result shows at once when
        // the space is gone. A buffered file could accept bytes that no longer fit.
        if (fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            const QByteArray block(4096, 'x');
            // Blocks of 4096 bytes fill the 64 KiB in about 16 writes. The first short or failed
            // write ends the loop, and single bytes then take up whatever room is left.
            while (fill.write(block) == block.size()) {
            }
            while (fill.write("x", 1) == 1) {
            }
        }
        return point;
    }

    // Runs the command line with its files limited to `bytes`.
    CliResult runLimited(const QStringList &arguments, rlim_t bytes) const
    {
        QProcess process;
        // The modifier runs in the child between fork and exec, so the limit holds for the command
        // line but not for the test itself. Only calls that are allowed after a fork may be made
        // in it.
        process.setChildProcessModifier([bytes] {
            // The soft and hard limits are equal, so the program cannot raise its limit again
            // without privileges. A write beyond it also raises SIGXFSZ, which ends a process that
            // neither ignores nor handles it; the callers' status 3 therefore also shows that the
            // program lives to report the error.
            const rlimit size{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &size);
        });
        start(process, arguments);
        // With its input closed, a command that asked a question would read the end of input
        // instead of waiting for an answer.
        process.closeWriteChannel();
        CliResult result;
        EXPECT_TRUE(process.waitForFinished(60000));
        // A program ended by a signal gives -1, which cannot be taken for one of its own statuses.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Returns the whole output line, "UserFriendlyName=" included. That is enough for the callers,
    // which only compare it before and after a command.
    QString nameOfDevice()
    {
        const CliResult got = run({"eeprom", Serial3648, "get", "UserFriendlyName"});
        EXPECT_EQ(got.status, 0) << got.err;
        return got.out;
    }

    // The device's record exported to `file`, with `name` as its UserFriendlyName.
    void exportWithName(const QString &file, const QString &name)
    {
        // An ASSERT in a helper leaves only the helper; the test that called it carries on with
        // the failure recorded.
        ASSERT_EQ(run({"eeprom", Serial3648, "export", file}).status, 0);
        QString text = QString::fromUtf8(contentOf(file));
        // The pattern ends at the first quote, so the exported name must not contain an escaped
        // one.
        const QRegularExpression field(QStringLiteral("\"UserFriendlyName\": \"[^\"]*\""));
        ASSERT_TRUE(text.contains(field)) << text;
        // The name is escaped by writing it as a JSON array of one and cutting off the brackets:
        // for the name imported, ["imported"] becomes "imported" with its quotes kept.
        text.replace(field, QStringLiteral("\"UserFriendlyName\": ")
                                + QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
        QFile edited(file);
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edited.write(text.toUtf8());
    }

    // Empty as long as nothing is mounted, which is how TearDown knows that there is nothing to
    // undo.
    QString mountPoint;
};

// The lines of one spectrum's block in `csv`; every block of a run has as many.
qsizetype blockLines(const QByteArray &csv)
{
    // The newline in the pattern keeps a header on the very first line from matching, so a hit is
    // the start of the next block. Taking second + 1 bytes includes that newline, which ends the
    // last line of the first block. Without a hit the whole text counts as one block.
    const qsizetype second = csv.indexOf("\n# serial number:", 1);
    return (second < 0 ? csv : csv.left(second + 1)).count('\n');
}

// A way of making the command line write a file. Whether it writes in blocks decides what may
// remain after a failure: the complete blocks, or no file at all.
struct Writer {
    const char *name;
    QStringList arguments;   // "%1" stands for the file written
    bool blocks;             // written block by block rather than whole
};

// The measurement takes three scans so that its output outgrows a limit that has room for one
// block but not for two.
const Writer Writers[] = {
    {"export", {"eeprom", "2301001U1", "export", "%1"}, false},
    {"dump", {"eeprom", "2301001U1", "dump", "%1"}, false},
    {"measure", {"measure", "2301001U1", "--scans", "3", "-o", "%1"}, true},
};

QStringList argumentsFor(const Writer &writer, const QString &file)
{
    // Works on a copy, because the table is shared by several tests and its "%1" must remain for
    // the next file.
    QStringList arguments = writer.arguments;
    arguments.replaceInStrings(QStringLiteral("%1"), file);
    return arguments;
}

TEST_F(FileFaults, AFullDiskOrASizeLimitIsAFileErrorAndNoFileClaimsToBeWhole)
{
    const QString disk = fullDisk();
    for (const Writer &writer : Writers) {
        SCOPED_TRACE(writer.name);
        if (!disk.isEmpty()) {
            const QString file = disk + QStringLiteral("/out");
            const CliResult full = run(argumentsFor(writer, file));
            EXPECT_EQ(full.status, 3) << full.err;
            // The whole error output is compared, so a second message or a missing system reason
            // would fail here.
            EXPECT_EQ(full.err, QStringLiteral("mx7730-cli: Cannot write %1: No space left on device\n").arg(file));
            // This holds for an empty file as well as for none; the folder listing that follows
            // tells the two apart.
            EXPECT_EQ(contentOf(file), QByteArray());
            // Hidden files are listed too, so a temporary file left behind would be noticed. For
            // export and dump only fill may remain, for measure fill and an empty out.
            EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("fill")})
                                                                              + (writer.blocks ? QStringList{QStringLiteral("out")} : QStringList()));
            // The next writer's listing must not find this one's file.
            QFile::remove(file);
        }
        // More than one spectrum's block, less than two; more than a record.
        const QString file = path("limited");
        // The limit is 102400 bytes for the measurement and 100 bytes for a record.
        const CliResult limited = runLimited(argumentsFor(writer, file), writer.blocks ? 100 * 1024 : 100);
        EXPECT_EQ(limited.status, 3) << limited.err;
        EXPECT_EQ(limited.err, QStringLiteral("mx7730-cli: Cannot write %1: File too large\n").arg(file));
        const QByteArray kept = contentOf(file);
        if (writer.blocks) {
            ASSERT_FALSE(kept.isEmpty());
            // A file that stops at the limit would usually end in the middle of a line. Ending
            // with a newline and having one header shows that it was cut back to the block that
            // was complete.
            EXPECT_TRUE(kept.endsWith('\n'));
            EXPECT_EQ(kept.count("# serial number:"), 1);
            EXPECT_EQ(kept.count('\n'), blockLines(kept));
        } else {
            EXPECT_FALSE(QFile::exists(file));
        }
        QFile::remove(file);
    }
    // Skipped only at the end, so that the size limit's cases have run for each writer even where
    // no tmpfs can be mounted.
    if (disk.isEmpty())
        GTEST_SKIP() << "the full disk's cases need a tmpfs, which may not be mounted here";
}

TEST_F(FileFaults, FramesTheDiskWillNotTakeAreAFileErrorNotTheDevicesVerdict)
{
    // The reports fit under the limit; the frames' recordings do not.
    extraEnvironment.insert(QStringLiteral("MX7730_SIM_TIME_SCALE"), QStringLiteral("0.01"));
    const QString folder = path("limited-report");
    // The limit counts for each file by itself, not for the folder's total, so small reports can
    // be written completely while a large recording fails.
    const CliResult limited = runLimited({"accept", Serial3648, "--report", folder}, 200 * 1024);
    EXPECT_EQ(limited.status, 3) << limited.err;
    EXPECT_TRUE(limited.err.contains(QStringLiteral("could not be written"))) << limited.err;
    const QJsonObject report = QJsonDocument::fromJson(contentOf(QDir(folder).filePath(QStringLiteral("acceptance.json")))).object();
    // A missing key would pass this check as well; the non-empty fileError below shows that a
    // report was really read.
    EXPECT_NE(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("fail"));
    EXPECT_FALSE(report.value(QStringLiteral("fileError")).toString().isEmpty());
    for (const QJsonValue &check : report.value(QStringLiteral("checks")).toArray()) {
        const QJsonObject object = check.toObject();
        EXPECT_NE(object.value(QStringLiteral("verdict")).toString(), QStringLiteral("fail")) << object.value(QStringLiteral("id")).toString().toStdString();
        // A recording that was lost to the disk must not be explained as a detector that saw no
        // light.
        EXPECT_FALSE(object.value(QStringLiteral("note")).toString().contains(QStringLiteral("no light"))) << object.value(QStringLiteral("id")).toString().toStdString();
    }
    // Nothing of it is kept as a result of the device.
    const CliResult runs = run({"results", "list", "--serial", Serial3648, "--json"});
    EXPECT_EQ(runs.status, 0) << runs.err;
    // This run has no size limit, so an empty list means that nothing was stored, not that the
    // listing failed.
    EXPECT_TRUE(QJsonDocument::fromJson(runs.out.toUtf8()).object().value(QStringLiteral("runs")).toArray().isEmpty()) << runs.out;
}

TEST_F(FileFaults, ARecordIsNotWrittenWhenItsBackupDoesNotFit)
{
    // Read while the data folder is still the usual one; the runs after the change of
    // XDG_DATA_HOME use the full disk.
    const QString before = nameOfDevice();
    const QString disk = fullDisk();
    if (disk.isEmpty())
        GTEST_SKIP() << "needs a tmpfs, which may not be mounted here";
    // The backups are kept below the data folder, so moving it to the full disk makes the backup
    // fail before the record can be written.
    extraEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), disk);
    const CliResult set = run({"eeprom", Serial3648, "set", "UserFriendlyName=changed"});
    EXPECT_EQ(set.status, 3) << set.err;
    EXPECT_TRUE(set.err.startsWith(QLatin1String("mx7730-cli: The parameter record was not written: its backup could not be saved"))) << set.err;
    EXPECT_EQ(nameOfDevice(), before);
    // Neither a copy nor a checksum left behind to be trusted later.
    QDir backups(disk + QStringLiteral("/mx7730/parameter-backups/") + QLatin1String(Serial3648));
    // An absent folder gives an empty list too, so it does not matter whether the program got as
    // far as making one.
    EXPECT_EQ(backups.entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(FileFaults, ControlCharactersOfANameAreShownEscaped)
{
    const QString original = path("original.json");
    // Exported before the import, so that the diff further down has the old name to compare with.
    ASSERT_EQ(run({"eeprom", Serial3648, "export", original}).status, 0);
    const QString forged = path("forged.json");
    // The escape sequence would conceal the text after it on a terminal, and the line break would
    // make the rest of the name look like another field's output line. The last character is the
    // bell.
    exportWithName(forged, QStringLiteral("Bench 7\x1b[8m\r\nStandAlone.Enable=1\x07"));
    // The backslashes are doubled in the source, so this is the visible text \e, \r, \n and \x07
    // and contains no control character.
    const QString shown = QStringLiteral("Bench 7\\e[8m\\r\\nStandAlone.Enable=1\\x07");

    const CliResult imported = run({"eeprom", Serial3648, "import", forged, "--yes"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const CliResult got = run({"eeprom", Serial3648, "get", "UserFriendlyName"});
    EXPECT_EQ(got.out, QStringLiteral("UserFriendlyName=") + shown + QLatin1Char('\n'));
    const CliResult diff = run({"eeprom", Serial3648, "diff", original});
    EXPECT_EQ(diff.status, 4);
    EXPECT_TRUE(diff.out.startsWith(QStringLiteral("UserFriendlyName\t") + shown + QLatin1Char('\t'))) << diff.out;
    // A raw line break in the name would add a line here, and a script that reads one field per
    // line would take it for another difference.
    EXPECT_EQ(diff.out.count(QLatin1Char('\n')), 1) << diff.out;
    // JSON keeps its own escapes, and with them the name exactly.
    const CliResult json = run({"eeprom", Serial3648, "get", "UserFriendlyName", "--json"});
    EXPECT_TRUE(json.out.contains(QStringLiteral("Bench 7\\u001b[8m\\r\\nStandAlone.Enable=1\\u0007"))) << json.out;
}

// Nodes that are not regular files; false where the system does not permit making one.
const std::pair<const char *, std::function<bool(const QByteArray &)>> Nodes[] = {
    {"a character device", [](const QByteArray &name) { return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
    {"a FIFO", [](const QByteArray &name) { return ::mkfifo(name.constData(), 0666) == 0; }},
    {"a socket",
     [](const QByteArray &name) {
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         // The path must be shorter than sun_path so that the zeroed structure still ends it with
         // a null byte.
         if (std::size_t(name.size()) >= sizeof address.sun_path)
             return false;
         std::copy(name.begin(), name.end(), address.sun_path);
         const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // Binding is what creates the socket's node in the file system. If no socket could be
         // opened, the descriptor is -1 and the bind fails too.
         const bool bound = ::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
         ::close(descriptor);
         // Closing the descriptor does not remove the node, so it stays for the test to use.
         return bound;
     }},
    {"a folder", [](const QByteArray &name) { return ::mkdir(name.constData(), 0777) == 0; }},
};

TEST_F(FileFaults, WhatIsNotARegularFileIsRefusedAndStaysAsItWas)
{
    // Short names: a socket's path has little room.
    const QTemporaryDir folder(QStringLiteral("/tmp/nodes-XXXXXX"));
    // Counted up for each kind, even one that cannot be made, so that a node's name depends only
    // on its place in the table.
    int node = 0;
    for (const auto &[kind, make] : Nodes) {
        const QString file = folder.filePath(QString::number(++node));
        if (!make(QFile::encodeName(file))) {
            std::cout << "cannot make " << kind << " here\n";
            continue;
        }
        const QString link = file + QStringLiteral("-link");
        ASSERT_TRUE(QFile::link(file, link));
        // lstat looks at the node itself, without opening it or following a link.
        struct stat before = {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &before), 0);
        for (const Writer &writer : Writers) {
            // Each node is tried directly and through a link, since a program that checked only
            // the name it was given could write through the link.
            for (const QString &target : {file, link}) {
                SCOPED_TRACE(std::string(writer.name) + " to " + target.toStdString());
                const CliResult refused = run(argumentsFor(writer, target));
                EXPECT_EQ(refused.status, 3);
                // For the FIFO the message ends in "it is a FIFO", and through the link in "it is
                // a symbolic link to a FIFO".
                EXPECT_EQ(refused.err, QStringLiteral("mx7730-cli: Cannot write %1: it is %2%3\n")
                                           .arg(target, target == link ? QStringLiteral("a symbolic link to ") : QString(),
                                                QLatin1String(kind)));
            }
        }
        struct stat after = {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &after), 0);
        // A file replaced by renaming a new one over it would have the same name but another inode
        // number.
        EXPECT_EQ(after.st_ino, before.st_ino) << kind;
        EXPECT_EQ(after.st_mode, before.st_mode) << kind;
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    // A report folder whose acceptance.json is a FIFO holds something of an earlier run: it is
    // left as it is, neither opened nor replaced, and the run writes into a folder of its own.
    const QString reportFolder = folder.filePath(QStringLiteral("report"));
    ASSERT_TRUE(QDir().mkpath(reportFolder));
    const QString json = reportFolder + QStringLiteral("/acceptance.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(json).constData(), 0666), 0);
    const CliResult accept = run({"accept", Serial3648, "--report", reportFolder});
    EXPECT_EQ(accept.status, 0) << accept.err;
    EXPECT_TRUE(accept.err.contains(QStringLiteral("holds an earlier report"))) << accept.err;
    // It still exists and is still not a regular file, so the report was not put in its place.
    EXPECT_TRUE(QFileInfo(json).exists() && !QFileInfo(json).isFile());
    // Exactly one folder starting with the serial number must have appeared, the one this run
    // wrote its report into.
    EXPECT_EQ(QDir(reportFolder).entryList({QStringLiteral("%1-*").arg(QLatin1String(Serial3648))}, QDir::Dirs).size(), 1);

    // A record file that is a FIFO is refused unread, not waited on.
    const QString fifo = folder.filePath(QStringLiteral("2"));
    // The FIFO comes second in Nodes and is therefore named 2. Opening one for reading normally
    // waits for a writer, so a program that did not look first would hang here.
    if (QFileInfo(fifo).exists()) {
        const CliResult diff = run({"eeprom", Serial3648, "diff", fifo});
        EXPECT_EQ(diff.status, 3);
        EXPECT_EQ(diff.err, QStringLiteral("mx7730-cli: Cannot read %1: it is a FIFO\n").arg(fifo));
    }
}

// The command line on a terminal of its own, as an operator runs it: Ctrl+C typed there is a
// SIGINT from the terminal.
class OnTerminal : public FileFaults {
protected:
    void TearDown() override
    {
        // Ends a program still running after a failed check. The test for a positive number
        // matters: with -1, kill would signal every process the user is allowed to signal.
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (master >= 0)
            ::close(master);
        // Comes last, when the program is gone and can no longer keep a mounted disk busy.
        FileFaults::TearDown();
    }

    void startOnTerminal(const QStringList &arguments)
    {
        const QByteArray program = MX_CLI_PROGRAM;
        // Holds the program, its arguments and then the environment. All texts are added before
        // any pointer to them is taken, and they must last until execve has read them.
        std::vector<QByteArray> texts{program};
        for (const QString &argument : arguments)
            texts.push_back(argument.toLocal8Bit());
        for (const QString &variable : environment().toStringList())
            texts.push_back(variable.toLocal8Bit());
        std::vector<char *> argv, envp;
        // With four arguments, texts 0 to 4 go into argv and those from 5 on into envp. Both lists
        // need the closing null pointer that execve looks for.
        for (std::size_t i = 0; i <= std::size_t(arguments.size()); ++i)
            argv.push_back(texts[i].data());
        argv.push_back(nullptr);
        for (std::size_t i = std::size_t(arguments.size()) + 1; i < texts.size(); ++i)
            envp.push_back(texts[i].data());
        envp.push_back(nullptr);
        // The child gets the new terminal as its controlling one, so that a Ctrl+C byte written to
        // master reaches it as SIGINT. The lists are built before the fork, which leaves the child
        // only execve to call, or _exit if that fails.
        child = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }

    // What the program wrote to the terminal within `milliseconds`, onto `screen`; false once it is closed.
    bool readTerminal(int milliseconds)
    {
        pollfd wait{master, POLLIN, 0};
        // A timeout means only that nothing was written yet, so the terminal still counts as open.
        if (::poll(&wait, 1, milliseconds) <= 0)
            return true;
        char bytes[4096];
        const ssize_t got = ::read(master, bytes, sizeof bytes);
        if (got > 0)
            screen += QString::fromUtf8(bytes, got);
        // Once the program's side is closed, the read returns an error or nothing, and the callers
        // stop waiting for more.
        return got > 0;
    }

    // Reads the terminal until `text` has appeared; false after 30 s.
    bool waitFor(const QString &text)
    {
        QElapsedTimer waited;
        waited.start();
        // The screen is searched before each read, so text that came in earlier counts at once.
        // Reading in steps of 100 ms lets the 30 s limit take effect even when the program is
        // silent.
        while (!screen.contains(text) && waited.elapsed() < 30000 && readTerminal(100)) {
        }
        // Looked at once more, because the loop also ends when the terminal closes.
        return screen.contains(text);
    }

    // Ctrl+C typed, then `after`; the exit status, or -1 when the program has not ended 5 s later.
    int interrupt(const QByteArray &after = {})
    {
        EXPECT_EQ(::write(master, "\x03", 1), 1);
        // Sent directly behind the Ctrl+C, so that a program which went on reading after the
        // signal would find this answer.
        if (!after.isEmpty()) {
            EXPECT_EQ(::write(master, after.constData(), std::size_t(after.size())), after.size());
        }
        // 500 rounds of up to 10 ms make the 5 s.
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                // The process has been reaped and its number may be given to another, so TearDown
                // must not signal it.
                child = -1;
                // Death by a signal is given as a shell gives it: SIGINT is 2, so it becomes 130,
                // the same value as an exit with status 130.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // Reading goes on during the wait, because a program blocked on a full terminal could
            // not end. Once the terminal is closed, the sleep keeps the rounds at the same pace.
            if (!readTerminal(10))
                QThread::msleep(10);
        }
        return -1;
    }

    // The running program's process number, or -1 when there is none left to end.
    pid_t child = -1;
    int master = -1;
    // Everything read since the start. It is not cleared between calls, so waitFor also finds text
    // from earlier output.
    QString screen;
};

TEST_F(OnTerminal, CtrlCAtTheImportQuestionWritesNothingEvenWhenYesFollows)
{
    const QString exported = path("record.json");
    const QString before = nameOfDevice();
    // The name in the file must differ from the device's, so that the import has a change to ask
    // about.
    exportWithName(exported, QStringLiteral("imported"));

    startOnTerminal({"eeprom", Serial3648, "import", exported});
    ASSERT_TRUE(waitFor(QStringLiteral("[y/N] "))) << screen;
    // The "y" must not be taken as the answer to the question that was interrupted.
    EXPECT_EQ(interrupt("y\n"), 130) << screen;
    EXPECT_EQ(nameOfDevice(), before);
    // A backup is made before a record is written, so a missing backup folder shows that the
    // import did not even get that far.
    EXPECT_FALSE(QDir(dataFolder() + QStringLiteral("/mx7730/parameter-backups")).exists());
}

TEST_F(OnTerminal, CtrlCWhileAskedToCoverTheEntranceEndsTheMeasurement)
{
    const QString output = path("dark.csv");
    startOnTerminal({"measure", Serial3648, "--dark", "2", "-o", output});
    ASSERT_TRUE(waitFor(QStringLiteral("Cover the entrance and press Enter: "))) << screen;
    EXPECT_EQ(interrupt(), 130) << screen;
    // Whether the file is absent or empty, no measured data may be in it.
    EXPECT_EQ(contentOf(output), QByteArray());
}

TEST_F(OnTerminal, CtrlCAtAnAttendedAcceptanceStepEndsTheTest)
{
    // With no shutter output to use, the test has to ask the person at the terminal, which gives
    // the prompt to interrupt.
    startOnTerminal({"accept", Serial3648, "--report", path("report"), "--shutter-output", "none"});
    ASSERT_TRUE(waitFor(QStringLiteral("press Enter"))) << screen;
    EXPECT_EQ(interrupt(), 130) << screen;
}

}  // namespace

// Files written whole or not at all, block files cut back to their last whole block, and the
// kinds of target a file is never written to or read from.
#include "files/block_file.h"
#include "files/file_target.h"
#include "files/whole_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty bytes as an empty one, so the tests compare
// with content that is not empty and check existence or size by other means.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion here leaves only this helper, not the test that called it. The bytes reach
// the disk at the latest when the QFile goes out of scope.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The folder's names, so that a temporary file left behind shows.
QStringList namesIn(const QString &folder)
{
    // Hidden lists names that start with a dot, and System lists sockets, FIFOs, devices and
    // broken links. Sorting by name lets the result be compared with a fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs `body` in a child process whose files may grow to `limit` bytes; its exit status.
int underSizeLimit(rlim_t limit, const std::function<bool()> &body)
{
    // The limit holds for a whole process, and a lowered hard limit cannot be raised again without
    // privilege, so it is set in a child and the test program keeps its own.
    const pid_t child = ::fork();
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child. Leaving through _exit keeps the child from running the exit handlers and flushing the
    // output buffers it inherited from the test program.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);   // as the programs do
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal is told apart from the body's 0 or 1: signal 9, for example, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A small file system of its own, full to the byte once `fill` is written; skipped where
// mounting is not permitted.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        mountPoint = folder.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        // A skip in SetUp also skips the test's body, but TearDown still runs; `mounted` is then
        // false and nothing is unmounted.
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        mounted = true;
    }
    // Writes until the disk refuses another byte.
    void fill()
    {
        QFile file(mountPoint + QStringLiteral("/fill"));
        // Unbuffered, so that the result of each write is the disk's own answer. With a buffer,
        // QFile would accept bytes that the disk later refuses.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (file.write(block) == block.size()) {
        }
        // Single bytes use up what is left once a block of 4096 no longer fits whole.
        while (file.write("x", 1) == 1) {
        }
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the disk is gone by the time
        // QTemporaryDir removes the folder; a mount point in use could not be removed.
        if (mounted)
            ::umount(QFile::encodeName(mountPoint).constData());
    }

    QTemporaryDir folder;
    QString mountPoint;
    bool mounted = false;
};

TEST(WholeFile, ReplacesAFileWholeKeepingItsModeAndLeavesNothingElse)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("record.json"));
    put(path, "old");
    // 0640 is not what a new file gets under the common umask of 022, which is 0644, so a mode
    // that was not carried over shows.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    EXPECT_EQ(writeWholeFile(path, "new content"), QString());
    EXPECT_EQ(contentOf(path), "new content");
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type, which st_mode holds beside the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(folder.path()), QStringList{QStringLiteral("record.json")});
}

TEST(WholeFile, ASymbolicLinkToAFileIsFollowedAndStaysALink)
{
    QTemporaryDir folder;
    const QString real = folder.filePath(QStringLiteral("real.csv"));
    const QString link = folder.filePath(QStringLiteral("link.csv"));
    put(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_EQ(writeWholeFile(link, "new"), QString());
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave real.csv old.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(real), "new");

    const QString dangling = folder.filePath(QStringLiteral("dangling.csv"));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("gone")), dangling));
    EXPECT_EQ(writeWholeFile(dangling, "new"), QStringLiteral("it is a symbolic link to nothing that exists"));
    // The refusal must come before anything is created at the place the link points to.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("gone"))));
}

TEST_F(FullDisk, AFullDiskIsTheSystemsMessageAndTheOlderFileStays)
{
    const QString path = mountPoint + QStringLiteral("/backup.eeprom");
    put(path, "older");
    // Filling comes after the older file is written, so that file has its space and its
    // replacement finds none.
    fill();

    EXPECT_EQ(writeWholeFile(path, QByteArray(8192, 'n')), QStringLiteral("No space left on device"));
    EXPECT_EQ(contentOf(path), "older");
    EXPECT_EQ(namesIn(mountPoint), (QStringList{QStringLiteral("backup.eeprom"), QStringLiteral("fill")}));

    BlockFile blocks;
    const QString csv = mountPoint + QStringLiteral("/spectra.csv");
    // Opening still works on the full disk because a new empty file needs no data space; the first
    // block is what fails.
    ASSERT_EQ(blocks.open(csv), QString());
    EXPECT_EQ(blocks.write(QByteArray(100, 'b')), QStringLiteral("No space left on device"));
    // The failed write has already been reported, so close has no error of its own, and the file
    // is back at its last whole block, here 0 bytes.
    EXPECT_EQ(blocks.close(), QString());
    EXPECT_EQ(QFileInfo(csv).size(), 0);
}

TEST(WholeFile, UnderAFileSizeLimitNothingIsLeftAndBlocksStayWhole)
{
    QTemporaryDir folder;
    const QString whole = folder.filePath(QStringLiteral("export.json"));
    const QString csv = folder.filePath(QStringLiteral("spectra.csv"));
    // The child says whether each writer failed with the message, not with the signal.
    EXPECT_EQ(underSizeLimit(1000, [&] { return writeWholeFile(whole, QByteArray(5000, 'w')) == QStringLiteral("File too large"); }), 0);
    EXPECT_FALSE(QFile::exists(whole));
    // The folder is checked before the CSV file is made in it, so an empty list proves that no
    // temporary file stayed either.
    EXPECT_EQ(namesIn(folder.path()), QStringList());

    // Two blocks make 800 bytes and the third would make 1200, so the system can take at most 200
    // bytes of it before the limit of 1000. That part has to be cut off again to leave exactly
    // 800.
    EXPECT_EQ(underSizeLimit(1000, [&] {
                  BlockFile blocks;
                  return blocks.open(csv).isEmpty() && blocks.write(QByteArray(400, 'a')).isEmpty()
                         && blocks.write(QByteArray(400, 'b')).isEmpty()
                         && blocks.write(QByteArray(400, 'c')) == QStringLiteral("File too large") && blocks.close().isEmpty();
              }),
              0);
    EXPECT_EQ(contentOf(csv), QByteArray(400, 'a') + QByteArray(400, 'b'));
}

// What is not a regular file, made in a temporary folder; false when the system does not permit it.
using MakeTarget = std::function<bool(const QString &)>;

// `name` becomes part of the test's name, so it holds letters only; `message` is the end of the
// sentence that starts with "it is".
struct TargetKind {
    const char *name;
    MakeTarget make;
    const char *message;
};

// GoogleTest finds this by the argument's type and prints the name; otherwise it would print the
// struct's bytes.
void PrintTo(const TargetKind &kind, std::ostream *out)
{
    *out << kind.name;
}

class TargetKinds : public ::testing::TestWithParam<TargetKind> {};

TEST_P(TargetKinds, AreNeitherWrittenNorReadAndStayAsTheyWere)
{
    QTemporaryDir folder;
    const TargetKind &kind = GetParam();
    const QString node = folder.filePath(QStringLiteral("node"));
    if (!kind.make(node))
        GTEST_SKIP() << "cannot make " << kind.name << " here";
    struct stat before = {};
    // lstat describes the node itself and opens nothing, so it works for each kind.
    ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &before), 0);
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(node, link));

    // Each target is tried directly and through a link, since following the link must not get
    // round the check.
    for (const QString &path : {node, link}) {
        SCOPED_TRACE(path.toStdString());
        const QString expected = (path == link ? QStringLiteral("it is a symbolic link to ") : QStringLiteral("it is "))
                                 + QString::fromLatin1(kind.message);
        EXPECT_EQ(writeTarget(path).error, expected);
        EXPECT_EQ(writeWholeFile(path, "bytes"), expected);
        BlockFile blocks;
        EXPECT_EQ(blocks.open(path), expected);
        QFile file;
        // Reading names only what the link leads to, so the text is the same for both paths, while
        // the writers also mention the link. For the FIFO, a plain blocking open would wait here
        // for a writer that never comes.
        EXPECT_EQ(openFileToRead(file, path), QStringLiteral("it is ") + QString::fromLatin1(kind.message));
        EXPECT_FALSE(file.isOpen());
    }
    struct stat after = {};
    ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // The same inode, mode and device number show that the node was not replaced by a file of the
    // same name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(namesIn(folder.path()), (QStringList{QStringLiteral("link"), QStringLiteral("node")}));
}

INSTANTIATE_TEST_SUITE_P(
    FileWriting, TargetKinds,
    ::testing::Values(
        TargetKind{"CharacterDevice",
                   [](const QString &path) {
                       // Making a device node usually needs privilege; a refusal returns false and
                       // the case is skipped.
                       return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                   },
                   "a character device"},
        TargetKind{"Fifo", [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0; },
                   "a FIFO"},
        TargetKind{"Socket",
                   [](const QString &path) {
                       const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
                       sockaddr_un address = {};
                       address.sun_family = AF_UNIX;
                       const QByteArray name = QFile::encodeName(path);
                       // The path must be shorter than sun_path so that a zero from the cleared
                       // address still ends it.
                       if (descriptor < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
                           return false;
                       std::copy(name.begin(), name.end(), address.sun_path);
                       // bind creates the node in the folder, and the node stays there after the
                       // descriptor is closed.
                       const bool bound = ::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
                       ::close(descriptor);
                       return bound;
                   },
                   "a socket"},
        TargetKind{"Folder", [](const QString &path) { return QDir().mkdir(path); }, "a folder"}),
    [](const ::testing::TestParamInfo<TargetKind> &kind) { return std::string(kind.param.name); });

}  // namespace

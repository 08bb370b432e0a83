// Processes that share a state folder share one board: a device one of them has activated is in
// use by another application for the others until it lets go, however it does, and they take
// turns writing an image.
#include "sim_test_support.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable. SecondProcess copies it to build the
// environment of the process it starts.
extern char **environ;

using namespace simtest;
using namespace mx7730sim;

namespace {

// An upper limit only: a wait ends as soon as the answer is there, so a generous value costs time
// just when something fails.
constexpr std::chrono::milliseconds AnswerTimeout(10000);
// Long enough for a process that does not wait to have answered.
constexpr std::chrono::milliseconds Blocked(300);

// The second_process helper on a state folder of its own choosing, over one socket.
class SecondProcess {
public:
    // Starts the helper with one end of a socket pair as both its input and its output, then takes
    // the first line it sends, the result of its initialisation. After that each command is one
    // line and each answer is one line.
    explicit SecondProcess(const std::string &stateFolder)
    {
        int ends[2];
        // Close-on-exec keeps both original descriptors out of the helper. The copies that dup2
        // makes for its standard input and output do not inherit the flag and stay open.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw std::runtime_error("socketpair failed");
        m_socket = ends[0];
        // The wanted folder is put in first and an inherited entry of the same name is left out
        // below, so the helper sees a single value. 21 is the length of the name with its equals
        // sign.
        std::vector<std::string> environment{"MX7730_SIM_STATE_DIR=" + stateFolder};
        for (char **entry = environ; *entry; ++entry) {
            if (std::strncmp(*entry, "MX7730_SIM_STATE_DIR=", 21) != 0)
                environment.emplace_back(*entry);
        }
        // The pointers are collected only once the list of strings is complete, because adding a
        // string may move the others and leave earlier pointers dangling.
        std::vector<char *> envp;
        for (std::string &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // posix_spawn takes its arguments as pointers to modifiable characters, hence an array and
        // not a literal.
        char program[] = SIM_SECOND_PROCESS;
        char *argv[] = {program, nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        // posix_spawn returns the error number itself and does not set errno.
        const int failed = ::posix_spawn(&m_pid, program, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        // By now this process has closed its copy of the helper's end. Otherwise reading would not
        // report the end of the stream when the helper exits.
        if (failed != 0)
            throw std::runtime_error("cannot start " + std::string(program));
        // This line comes without a command. Taking it here keeps later commands and answers in
        // step.
        m_initResult = answer(AnswerTimeout).value_or("no answer");
    }

    ~SecondProcess()
    {
        // After wait() the id is -1. The check is essential, as kill with -1 would signal every
        // process this one may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            // Waiting after the signal collects the ended process, so no zombie stays behind.
            wait();
        }
        ::close(m_socket);
    }

    const std::string &initResult() const { return m_initResult; }

    void send(const std::string &command)
    {
        // The line break ends the command. MSG_NOSIGNAL turns writing to a helper that has already
        // gone into an error instead of a SIGPIPE that would end the test program.
        const std::string line = command + "\n";
        ::send(m_socket, line.data(), line.size(), MSG_NOSIGNAL);
    }

    // The next line it answers, if it comes within `wait`.
    std::optional<std::string> answer(std::chrono::milliseconds wait)
    {
        // The deadline is fixed once, so an answer that arrives in pieces does not extend the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // A read may bring part of a line or more than one. The buffer is searched before
            // reading, and what follows the first line break stays for the next call.
            const std::size_t end = m_received.find('\n');
            if (end != std::string::npos) {
                const std::string line = m_received.substr(0, end);
                m_received.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{m_socket, POLLIN, 0};
            // The remaining time is tested first, because poll takes a negative timeout as a wait
            // without limit.
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[256];
            const ssize_t got = ::recv(m_socket, chunk, sizeof(chunk), 0);
            // Zero means that the helper has closed its end; an unfinished line in the buffer is
            // then not returned.
            if (got <= 0)
                return std::nullopt;
            m_received.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Pairs a command with the next line received, so no answer to an earlier command may be
    // outstanding. When a delay is expected, the tests call send and answer separately.
    std::string ask(const std::string &command)
    {
        send(command);
        return answer(AnswerTimeout).value_or("no answer to " + command);
    }

    // It exits at the end of its input, releasing nothing itself.
    void endInput() { ::shutdown(m_socket, SHUT_WR); }
    // SIGKILL cannot be caught, so the helper gets no chance to clean up, and what it held is
    // freed by the system.
    void kill() { ::kill(m_pid, SIGKILL); }

    // Until it has ended; its exit status.
    int wait()
    {
        int status = 0;
        // A signal may interrupt the wait, which is then repeated. Other errors end the loop.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Marks the process as collected, so the destructor does not signal an id that may belong
        // to another process by then.
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_socket = -1;
    // Bytes received but not yet handed out as a line.
    std::string m_received;
    std::string m_initResult;
};

// The image byte of a device's lock file, held as another writer would hold it.
class HeldImageLock {
public:
    // Creates the lock file if the device has none yet. Opening or locking may fail, which held()
    // reports, so tests assert it before they rely on the lock.
    HeldImageLock(const std::string &folder, const std::string &serial)
        : m_fd(::open((folder + "/" + serial + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // Only the second byte is locked. An activation of the same device in another process does
        // not conflict with it, so both can exist at once.
        lock.l_start = 1;
        lock.l_len = 1;
        // This kind of lock belongs to the open file description and not to the process, so
        // closing another descriptor of the same file does not drop it. The call does not wait: if
        // the byte is taken, m_held stays false.
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
    }
    ~HeldImageLock() { release(); }
    bool held() const { return m_held; }
    // Closing the only descriptor gives up the lock. Setting it to -1 lets the destructor call
    // this again without closing a number that may have been reused.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    bool m_held = false;
};

// The helper answers with numbers as text, so the expected status is turned into decimal digits
// for the comparison.
std::string statusText(uint8_t status)
{
    return std::to_string(int(status));
}

// Strings rather than literals, so that a command can be put together with +.
const std::string Device3648 = Serial3648;
const std::string Device2048 = Serial2048;

// With the first two the helper releases the device by a call and goes on running; with the last
// two the process ends without such a call.
enum class LetGo { Deactivate, Done, EndOfInput, Kill };

struct LetGoCase {
    const char *name;
    LetGo how;
};

// GoogleTest finds this by its name and prints the case by its own name instead of its raw bytes.
void PrintTo(const LetGoCase &letGo, std::ostream *out)
{
    *out << letGo.name;
}

class OneBoard : public SimFixture, public ::testing::WithParamInterface<LetGoCase> {};

TEST_P(OneBoard, DeviceActivatedInAnotherProcessIsInUseByOtherUntilItLetsGo)
{
    SecondProcess other(m_folder.path());
    ASSERT_EQ(other.initResult(), "1");
    const std::string otherHandle = other.ask("activate " + Device3648);
    // The helper answers 1000 when an activation is refused, so any other number is a handle.
    ASSERT_NE(otherHandle, "1000");
    ASSERT_EQ(other.ask("status " + Device3648), statusText(StatusInUseByApplication));

    std::vector<DeviceIdentity> list = listDevices();
    ASSERT_EQ(list.size(), 2u);
    // The same device is seen from two sides: in use by the application in the process that
    // activated it, and by another one here. The second device is unaffected.
    EXPECT_EQ(list[0].Status, StatusInUseByOther);
    EXPECT_EQ(list[1].Status, StatusAvailable);
    EXPECT_EQ(activate(Serial3648), InvalidDeviceHandle);
    // Failing did not take the device from the other process.
    EXPECT_EQ(other.ask("status " + Device3648), statusText(StatusInUseByApplication));

    // And the other way round.
    const int32_t mine = activate(Serial2048);
    ASSERT_NE(mine, InvalidDeviceHandle);
    EXPECT_EQ(other.ask("status " + Device2048), statusText(StatusInUseByOther));
    EXPECT_EQ(other.ask("activate " + Device2048), "1000");

    switch (GetParam().how) {
    case LetGo::Deactivate:
        // Asking waits for the answer, so the release is complete before the status is checked
        // below.
        ASSERT_EQ(other.ask("deactivate"), "0");
        break;
    case LetGo::Done:
        ASSERT_EQ(other.ask("done"), "0");
        break;
    case LetGo::EndOfInput:
        other.endInput();
        // The process must have ended before the list is read, as its hold on the device lasts
        // until then. Status 0 shows that it left normally.
        EXPECT_EQ(other.wait(), 0);
        break;
    case LetGo::Kill:
        other.kill();
        // The exit status is not compared here, since a killed process does not report a normal
        // exit.
        other.wait();
        break;
    }
    EXPECT_EQ(listDevices()[0].Status, StatusAvailable);
    const int32_t taken = activate(Serial3648);
    ASSERT_NE(taken, InvalidDeviceHandle);
    EXPECT_EQ(listDevices()[0].Status, StatusInUseByApplication);
    // Only in this case is there still a helper with an open board, so only then can the view from
    // its side be checked.
    if (GetParam().how == LetGo::Deactivate) {
        EXPECT_EQ(other.ask("status " + Device3648), statusText(StatusInUseByOther));
        EXPECT_EQ(other.ask("activate " + Device3648), "1000");
    }
    // Letting go here frees it for the other process again.
    EXPECT_EQ(MXS_Deactivate(taken), 0);
    if (GetParam().how == LetGo::Deactivate) {
        EXPECT_EQ(other.ask("status " + Device3648), statusText(StatusAvailable));
        EXPECT_NE(other.ask("activate " + Device3648), "1000");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, OneBoard,
                         ::testing::Values(LetGoCase{"Deactivate", LetGo::Deactivate}, LetGoCase{"Done", LetGo::Done},
                                           LetGoCase{"ExitWithoutDone", LetGo::EndOfInput},
                                           LetGoCase{"Killed", LetGo::Kill}),
                         [](const ::testing::TestParamInfo<LetGoCase> &which) { return std::string(which.param.name); });

using TwoProcesses = SimFixture;

TEST_F(TwoProcesses, DoneHereReleasesEveryDeviceForTheOther)
{
    ASSERT_NE(activate(Serial3648), InvalidDeviceHandle);
    ASSERT_NE(activate(Serial2048), InvalidDeviceHandle);
    // The helper starts after both activations, so it must learn of them from the shared folder
    // and not from any message.
    SecondProcess other(m_folder.path());
    EXPECT_EQ(other.ask("status " + Device3648), statusText(StatusInUseByOther));
    EXPECT_EQ(other.ask("status " + Device2048), statusText(StatusInUseByOther));
    // One call frees both devices, with neither handle given back separately.
    ASSERT_EQ(MXS_Done(), 0);
    EXPECT_EQ(other.ask("status " + Device3648), statusText(StatusAvailable));
    EXPECT_NE(other.ask("activate " + Device2048), "1000");
}

TEST_F(TwoProcesses, WithAnotherStateFolderAreAnotherBoard)
{
    TempFolder elsewhere;
    SecondProcess other(elsewhere.path());
    ASSERT_NE(other.ask("activate " + Device3648), "1000");
    // The same serial is active in the helper, yet it is available here: what ties processes
    // together is the folder, not the serial.
    EXPECT_EQ(listDevices()[0].Status, StatusAvailable);
    EXPECT_NE(activate(Serial3648), InvalidDeviceHandle);
}

TEST_F(TwoProcesses, ActivatedDeviceIsHeldInTheStateFolderItMovesTo)
{
    TempFolder elsewhere;
    ASSERT_NE(activate(Serial3648), InvalidDeviceHandle);
    // The activation survives the move. Its hold has to leave the old folder and be set up in the
    // new one, which the two helpers, one in each folder, check from outside.
    setStateFolder(elsewhere.path());
    SecondProcess here(m_folder.path());
    SecondProcess there(elsewhere.path());
    EXPECT_EQ(here.ask("status " + Device3648), statusText(StatusAvailable));
    EXPECT_EQ(there.ask("status " + Device3648), statusText(StatusInUseByOther));
    EXPECT_EQ(there.ask("activate " + Device3648), "1000");
}

// A folder where no lock file can be made does not keep the device from the next one.
TEST_F(TwoProcesses, DeviceActivatedWithoutAUsableFolderIsHeldInTheFolderItMovesTo)
{
    // /dev/null is not a folder, so no file can be created below it. The activation still has to
    // succeed, only without a hold that others could see.
    setStateFolder("/dev/null/state");
    ASSERT_NE(activate(Serial3648), InvalidDeviceHandle);
    // The missing hold is made up for on moving to a usable folder, with no new activation.
    setStateFolder(m_folder.path());
    SecondProcess other(m_folder.path());
    EXPECT_EQ(other.ask("status " + Device3648), statusText(StatusInUseByOther));
}

TEST_F(TwoProcesses, UnpluggedDeviceIsNoLongerHeld)
{
    ASSERT_NE(activate(Serial3648), InvalidDeviceHandle);
    ASSERT_TRUE(detachDevice(Serial3648));
    SecondProcess other(m_folder.path());
    // Unplugging ends the hold although the handle was never given back, so the helper can take
    // the device.
    EXPECT_NE(other.ask("activate " + Device3648), "1000");
    // Plugged in again here, it is the other process's.
    ASSERT_TRUE(attachDevice(Serial3648, 5, 3648));
    const std::vector<DeviceIdentity> list = listDevices();
    ASSERT_EQ(list.size(), 2u);
    // The device returns at the end of the list, hence index 1. It was active here before, but
    // that gives it no claim now.
    EXPECT_EQ(list[1].Status, StatusInUseByOther);
    EXPECT_EQ(activate(Serial3648), InvalidDeviceHandle);
}

// The writer waits while another process replaces the image, then writes, holding its own
// activation of the device all along.
TEST_F(TwoProcesses, WriteWaitsForTheImageLock)
{
    SecondProcess other(m_folder.path());
    // The helper's activation and the image lock below are held together, which shows that they
    // are separate locks on one file.
    ASSERT_NE(other.ask("activate " + Device3648), "1000");
    HeldImageLock held(m_folder.path(), Serial3648);
    ASSERT_TRUE(held.held());
    // Sent without waiting for an answer, because none may come while the lock is held.
    other.send("write waited");
    EXPECT_EQ(other.answer(Blocked), std::nullopt) << "wrote while the image was locked";
    held.release();
    // This is the answer to the write sent above, which was only delayed. 0 means that it
    // succeeded once the lock was free.
    EXPECT_EQ(other.answer(AnswerTimeout), std::optional<std::string>("0"));
    // Loading again before asking for the name shows that the write reached the disk and not just
    // the helper's memory.
    EXPECT_EQ(other.ask("reload"), "reloaded");
    EXPECT_EQ(other.ask("name"), "waited");
}

// A process that finds the image damaged looks again under the image lock: if another process
// has replaced it meanwhile, that image is used and nothing is kept as damaged.
TEST_F(TwoProcesses, ImageReplacedWhileWaitingIsNotTakenForDamaged)
{
    const std::string image = imagePath(m_folder.path(), Serial3648);
    const int32_t handle = activate(Serial3648);
    std::vector<uint8_t> record = readRecord(handle);
    ASSERT_FALSE(record.empty());
    auto &parameters = *reinterpret_cast<DeviceParameters *>(record.data());
    // The whole field is cleared first, so nothing of the factory name follows the four letters.
    std::memset(parameters.UserFriendlyName, 0, sizeof(parameters.UserFriendlyName));
    std::memcpy(parameters.UserFriendlyName, "good", 4);
    ASSERT_EQ(MXS_SetParameter(handle, &parameters), 0);
    // The device is given back so that the helper can activate it. The image on disk stays and is
    // kept as the good version.
    ASSERT_EQ(MXS_Deactivate(handle), 0);
    const std::vector<char> good = fileBytes(image);

    SecondProcess other(m_folder.path());
    ASSERT_NE(other.ask("activate " + Device3648), "1000");
    HeldImageLock held(m_folder.path(), Serial3648);
    ASSERT_TRUE(held.held());
    // The damaged image has the same length as the good one, so it can be recognised only by its
    // content.
    writeFile(image, std::vector<char>(good.size(), 'x'));
    other.send("reload");
    // Silence here means that the helper has noticed the damage and is waiting for the lock,
    // rather than replacing the image at once.
    EXPECT_EQ(other.answer(Blocked), std::nullopt) << "did not wait to replace the damaged image";
    // The good image is put back before the lock is released. In the other order the helper could
    // look again while the damaged one was still there.
    writeFile(image, good);
    held.release();
    EXPECT_EQ(other.answer(AnswerTimeout), std::optional<std::string>("reloaded"));
    EXPECT_EQ(other.ask("name"), "good");
    // No kept file and an unchanged image show that the second look, under the lock, decided the
    // matter.
    EXPECT_EQ(keptDamagedImages(m_folder.path()), std::vector<std::string>{});
    EXPECT_EQ(fileBytes(image), good);
}

}  // namespace

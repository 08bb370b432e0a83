// --help and --version answer instead of the windows; Qt's own options pass before the
// application takes them, anything else unknown is refused after.
#include "command_line.h"
#include "program_identity.h"

#include <gtest/gtest.h>

namespace {

// Runs the command-line reader over a table of argument lists and checks whether the program
// should end at once, with which exit code, and what it prints. Each row pairs its arguments with
// a policy for unknown options, Pass or Refuse. Texts are compared by their beginning only, so the
// full help text is not fixed here.
struct CommandLineCase {
    QStringList arguments;
    UnknownOptions unknown;
    bool done;
    int exitCode;
    const char *outputStart;   // empty: no output
    const char *errorStart;    // empty: no error
};

bool startsWith(const QString &text, const char *start)
{
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    return text.toStdString().rfind(start, 0) == 0;
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersOrStartsTheWindows)
{
    setProgramIdentity();
    const CommandLineCase &c = GetParam();
    const CommandLineAnswer answer = readCommandLine(QStringList{"mx7730-demo"} + c.arguments, c.unknown);
    EXPECT_EQ(answer.done, c.done);
    EXPECT_EQ(answer.exitCode, c.exitCode);
    EXPECT_TRUE(startsWith(answer.output, c.outputStart)) << answer.output.toStdString();
    // An empty expected start is a prefix of any text, so emptiness has to be compared separately.
    EXPECT_EQ(answer.output.isEmpty(), *c.outputStart == '\0');
    EXPECT_TRUE(startsWith(answer.error, c.errorStart)) << answer.error.toStdString();
    EXPECT_EQ(answer.error.isEmpty(), *c.errorStart == '\0');
}

// Adjacent literals are joined at compile time, so the macro must expand to a string literal.
const char *const version = "mx7730-demo " MX_EXPECTED_VERSION "\n";

// Pass lets Qt's own options through together with their values: "offscreen" after "-platform" is
// not reported as an unexpected argument. It does not let everything through, as "--bogus" ends
// with exit code 2 under both policies.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(CommandLineCase{{}, UnknownOptions::Refuse, false, 0, "", ""},
                      CommandLineCase{{"--version"}, UnknownOptions::Pass, true, 0, version, ""},
                      CommandLineCase{{"-v"}, UnknownOptions::Refuse, true, 0, version, ""},
                      CommandLineCase{{"--help"}, UnknownOptions::Pass, true, 0, "Usage: ", ""},
                      CommandLineCase{{"-platform", "offscreen", "-h"}, UnknownOptions::Pass, true, 0,
                                      "Usage: ", ""},
                      CommandLineCase{{"-platform", "offscreen"}, UnknownOptions::Pass, false, 0, "", ""},
                      CommandLineCase{{"-platform=offscreen", "--style", "Fusion", "-reverse"}, UnknownOptions::Pass,
                                      false, 0, "", ""},
                      CommandLineCase{{"--bogus"}, UnknownOptions::Refuse, true, 2, "", "Unknown option 'bogus'."},
                      CommandLineCase{{"--bogus"}, UnknownOptions::Pass, true, 2, "", "Unknown option 'bogus'."},
                      CommandLineCase{{"-platform", "offscreen", "--bogus"}, UnknownOptions::Pass, true, 2, "",
                                      "Unknown option 'bogus'."},
                      CommandLineCase{{"spectrum.csv"}, UnknownOptions::Refuse, true, 2, "",
                                      "Unexpected argument: spectrum.csv"}));

TEST(CommandLine, HelpNamesBothOptions)
{
    setProgramIdentity();
    const QString help = readCommandLine({"mx7730-demo", "--help"}, UnknownOptions::Refuse).output;
    EXPECT_TRUE(help.contains("--help")) << help.toStdString();
    EXPECT_TRUE(help.contains("--version")) << help.toStdString();
}

} // namespace

// The known-line list: built in, saved and read back, and files that cannot be used.
#include "calibration/known_lines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(KnownLines, BuiltInListIsUsableAndHoldsTheLampsStrongLines)
{
    const std::vector<KnownLine> lines = builtInKnownLines();
    EXPECT_TRUE(knownLinesProblem(lines).isEmpty());
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(),
                               [](const KnownLine &a, const KnownLine &b) { return a.wavelength < b.wavelength; }));
    // Comparing doubles with == works because the same decimal literal always becomes the same
    // double.
    for (const double nm : {404.656, 435.833, 546.074, 763.511})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [nm](const KnownLine &l) { return l.wavelength == nm; })) << nm;
}

TEST(KnownLines, WithoutAFileTheBuiltInListHolds)
{
    QTemporaryDir folder;
    // The folder "sub" does not exist either, and load must take that as having no file, not as an
    // error.
    const KnownLineStore store(folder.filePath(QStringLiteral("sub/known-lines.json")));
    const KnownLineStore::Loaded loaded = store.load();
    EXPECT_FALSE(loaded.fromFile);
    EXPECT_TRUE(loaded.error.isEmpty());
    EXPECT_EQ(loaded.lines.size(), builtInKnownLines().size());
}

TEST(KnownLines, SavedListReadsBackSortedAndExact)
{
    QTemporaryDir folder;
    const KnownLineStore store(folder.filePath(QStringLiteral("sub/known-lines.json")));
    // Given out of order, the lines must come back as Hg, He, Ar. The sum 0.1 + 253.552 is there
    // because a computed double may need up to 17 digits to be read back exactly.
    const std::vector<KnownLine> lines = {{811.531, QStringLiteral("Ar")}, {0.1 + 253.552, QStringLiteral("Hg")},
                                          {587.5618, QStringLiteral("He")}};
    // Saving has to create the missing folder "sub" first.
    ASSERT_EQ(store.save(lines), QString());
    const KnownLineStore::Loaded loaded = store.load();
    EXPECT_TRUE(loaded.fromFile);
    ASSERT_EQ(loaded.lines.size(), 3u);
    EXPECT_EQ(loaded.lines[0].wavelength, 0.1 + 253.552);   // the same double, bit for bit
    EXPECT_EQ(loaded.lines[1].source, QStringLiteral("He"));
    EXPECT_EQ(loaded.lines[2].wavelength, 811.531);

    ASSERT_EQ(store.reset(), QString());
    // After a reset, load is back to the state without a file.
    EXPECT_FALSE(store.load().fromFile);
}

TEST(KnownLines, UnusableListIsNotSaved)
{
    QTemporaryDir folder;
    const KnownLineStore store(folder.filePath(QStringLiteral("known-lines.json")));
    // Two lines count as the same by their wavelength, even with no source given.
    EXPECT_EQ(store.save({{404.656, {}}, {404.656, {}}}), QStringLiteral("404.656 nm is listed twice"));
    EXPECT_EQ(store.save({}), QStringLiteral("The list of known lines is empty"));
    // The list is checked before the file is touched, so a refused one creates nothing.
    EXPECT_FALSE(QFile::exists(store.path()));
}

// One unusable file. `name` becomes part of the test's name, so it may hold only letters, digits
// and underscores.
struct BadFile {
    const char *name;
    QByteArray content;
    QString error;   // after "<path>: "
};

class KnownLineFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(KnownLineFileTest, IsRefusedWithItsReason)
{
    QTemporaryDir folder;
    const KnownLineStore store(folder.filePath(QStringLiteral("known-lines.json")));
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().content);
    // Closing writes out the buffer; load opens the file by itself and would otherwise find it
    // empty.
    file.close();
    const KnownLineStore::Loaded loaded = store.load();
    // A file that is there but unusable still counts as the source, and its list stays empty. The
    // built-in lines are not put in its place, so the caller can tell a bad file from a missing
    // one.
    EXPECT_TRUE(loaded.fromFile);
    EXPECT_TRUE(loaded.lines.empty());
    EXPECT_EQ(loaded.error, store.path() + QStringLiteral(": ") + GetParam().error);
}

// The cases run from the outer shape inwards: JSON, the list, each entry, its range, then
// duplicates. Entries are counted from 1. The source may be left out: 40 without one gets as far
// as the range check.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownLineFileTest,
    ::testing::Values(
        BadFile{"not_json", "404.656, Hg", QStringLiteral("illegal value")},
        BadFile{"no_list", R"({"lines": []})", QStringLiteral("no \"knownLines\" list")},
        BadFile{"empty_list", R"({"knownLines": []})", QStringLiteral("The list of known lines is empty")},
        BadFile{"text_for_number", R"({"knownLines": [{"wavelength": "404.656"}]})",
                QStringLiteral("entry 1 is not {\"wavelength\": number, \"source\": text}")},
        BadFile{"out_of_range", R"({"knownLines": [{"wavelength": 40}]})",
                QStringLiteral("40 is not a wavelength from 100 to 20000 nm")},
        BadFile{"twice", R"({"knownLines": [{"wavelength": 546.074}, {"wavelength": 546.074, "source": "Hg"}]})",
                QStringLiteral("546.074 nm is listed twice")}),
    [](const auto &test) { return std::string(test.param.name); });

}  // namespace

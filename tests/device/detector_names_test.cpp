/*
 * Checks detector names looked up by code, with question marks for codes outside 1 to 18, and the
 * editor's list of the same detectors.
 */
#include "detector_names.h"

#include <gtest/gtest.h>

TEST(DetectorNames, MainWindowNamesAndUnknownCodes)
{
    EXPECT_EQ(detectorName(5), "TCD1304");
    EXPECT_EQ(detectorName(11), "HAMS10420_2048x64");
    EXPECT_EQ(detectorName(18), "SU512LDB");
    EXPECT_EQ(detectorName(0), "???????");
    EXPECT_EQ(detectorName(19), "???????");
    EXPECT_EQ(detectorName(255), "???????");
}

TEST(DetectorNames, EditorListIsInCodeOrderWithUpperCaseDimensions)
{
    const QStringList names = detectorListNames();
    ASSERT_EQ(names.size(), 18);
    EXPECT_EQ(names[0], "HAMS8378_256");
    // The list counts from 0 and the codes from 1, so code 11 sits at index 10.
    EXPECT_EQ(names[10], "HAMS10420_2048X64");
    EXPECT_EQ(names[13], "HAMS7031_1024X58");
    EXPECT_EQ(names[17], "SU512LDB");
}

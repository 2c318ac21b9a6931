/*
 * Compares the four date and time texts with fixed strings, above all the leading zeros, the
 * two-digit year and the month names.
 */
#include "bbs/date_text.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
  platform::DateTime t;
  const char* hhmm;
  const char* mmddyy;
  const char* ddmonyy;
  const char* hhmmss;
};

TEST(DateText, FixedFormsWithTwoDigitFields) {
  // The rows cover fields below 10, midnight, the last second of a year, and the year 2000, which
  // must give 00 and not 100 or an empty field.
  const DateCase cases[] = {
      {{1990, 3, 7, 9, 5, 3}, "09:05", "03-07-90", "07-Mar-90", "09:05:03"},
      {{2000, 1, 1, 0, 0, 0}, "00:00", "01-01-00", "01-Jan-00", "00:00:00"},
      {{1999, 12, 31, 23, 59, 59}, "23:59", "12-31-99", "31-Dec-99", "23:59:59"},
      {{2010, 10, 10, 10, 10, 10}, "10:10", "10-10-10", "10-Oct-10", "10:10:10"},
      {{2005, 6, 15, 12, 0, 7}, "12:00", "06-15-05", "15-Jun-05", "12:00:07"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.ddmonyy);
    EXPECT_EQ(bbs::TimeHHMM(c.t), c.hhmm);
    EXPECT_EQ(bbs::DateMMDDYY(c.t), c.mmddyy);
    EXPECT_EQ(bbs::DateDDMonYY(c.t), c.ddmonyy);
    EXPECT_EQ(bbs::TimeHHMMSS(c.t), c.hhmmss);
  }
}

TEST(DateText, EveryMonthHasItsAbbreviation) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Months count from 1 and the array from 0, hence m - 1.
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(bbs::DateDDMonYY({2024, m, 2, 0, 0, 0}), std::string("02-") + months[m - 1] + "-24");
}

}  // namespace

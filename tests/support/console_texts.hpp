#pragma once

// What the program shows, row by row, as the tests expect it.
#include <regex>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "tables/run_tables.hpp"

namespace zank::testing {

inline const std::vector<std::string> BannerRows = {
    "",
    "ZANK - Quorvane v0.02",
    "Freeware.  (c) 1994 Quorvane",
};

inline const std::vector<std::string> UsageRows = {
    "",
    "Useage:",
    "ZANK <d:\\path>TAGFILE.EXT <d:\\path\\OUTFILE.EXT>",
    "If there is no path selected TAGFILE.EXT must be in the current directory.",
    "If there is no OUTFILE.EXT selected then the TAGFILE.EXT will be used with the",
    "last charecter changed to a 1.",
    "",
    "ZANK will not overwrite the orrigional file.  At this time there are no other",
    "options.  You should also note that only true duplicates are deleted.  Near",
    "duplicates (such as the difference between \"FLW:\" and \"FLW -\") are not deleted.",
    "",
    "ZANK does contain logic to ignore \"... \" and will process lines with them as",
    "if the \"... \" was not there.  At the same time, it does not delete the \"... \".",
};

inline const std::string Prompt = "Press any key to continue or wait 10 seconds";

// The row that says that a longer tag file was cut at the cap.
inline const std::string CapMessage = "Only the first " + std::to_string(LineCap) +
                                      " lines were read; the rest of the file was left out.";
// The row that says that a byte 26 ended the tag file before the text that follows it.
inline const std::string MarkMessage =
    "A byte 26 (Ctrl-Z) ended the file; the text after it was left out.";

inline const std::vector<std::string> NoticeRows = {
    "",
    "While we can make no guarantees as the suitability of this",
    "program we hope that it is useful.  Comments and questions may",
    "be sent electronically to:",
    "    Jo Example zank@example.com",
    "or via U.S. Snail... ahem, U.S. Mail to:",
    "    Quorvane",
    "    1 Example Lane",
    "    Exampleville, EX 00000",
};

// The closing report's first row with its time masked, as MaskTime leaves it.
inline const std::string MaskedReportRow = "ZANK took hh:mm:ss to do whatever it did.";

// What a redirected console shows: the banner, and the closing report after the line end that
// closes the row before it, its time masked.
inline const std::string StreamBanner = CrLfLines(BannerRows);
inline const std::string StreamReport =
    "\r\n\r\n" + MaskedReportRow + "\r\n" + CrLfLines(NoticeRows);

// A text of Count letters, A to Z over and over: every column of a row tells where it is.
inline std::string Letters(int Count) {
    std::string Letters;
    for (int At = 0; At < Count; ++At)
        Letters += static_cast<char>('A' + At % 26);
    return Letters;
}

// The status row's fields one after another, without the line ends that the stream adds
// where the row is full.
inline std::string WithoutLineEnds(std::string Stream) {
    for (std::size_t At; (At = Stream.find("\r\n")) != std::string::npos;)
        Stream.erase(At, 2);
    return Stream;
}

// The closing report's time masked: how long a run takes is not a test's business.
inline std::string MaskTime(const std::string& Console) {
    static const std::regex Time("ZANK took [0-9][0-9]:[0-5][0-9]:[0-5][0-9] ");
    return std::regex_replace(Console, Time, "ZANK took hh:mm:ss ");
}

} // namespace zank::testing

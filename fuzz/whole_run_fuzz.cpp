// Runs the whole program in-process on an arbitrary tag file and checks what it leaves behind:
// the tag file unchanged, whole 82-byte records ended by CR LF and holding no other CR or LF,
// the records of one key in strictly ascending order (so no true duplicate next to its twin),
// every line read represented in the output, nothing written that is not a line's, a byte 26
// that left text out reported, and the run ended through the report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "console/console.hpp"
#include "index/index_pass.hpp"
#include "sort/tag_compare.hpp"
#include "support.hpp"
#include "support/console_texts.hpp"
#include "support/tables.hpp"
#include "support/virtual_console.hpp"
#include "tables/run_tables.hpp"

namespace zank::fuzzing {
namespace {

using testing::StoredLine;

constexpr std::size_t RecordSize = 82;

struct Ending {
    int Status = -1;
    Text Console;
};

Ending RunOn(TextView Bytes) {
    WriteFile("tag.txt", Bytes);
    std::remove("out.txt");
    zank::testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
    RunState Run;
    Ending Result;
    try {
        const std::vector<Text> Arguments = {"tag.txt", "out.txt"};
        ProgramDriver(Run, Arguments, LongOptionOf(Arguments));
    } catch (const ProcessEnd& End) {
        Result.Status = End.Status;
    } catch (const Failure& Caught) {
        Broken("failure " + std::to_string(Caught.Code) + " escaped the trap");
    }
    Result.Console = zank::testing::TakeStreamOutput();
    return Result;
}

// The run ends through the closing report, after the message of its one failure if any.
void CheckEnding(const Ending& Result, bool TooLong) {
    Check(Result.Status == (TooLong ? 1 : 0), "the run ended with an unexpected status");
    Check(Result.Console.find("ZANK took ") != Text::npos, "the run has no closing report");
    Check((Result.Console.find("\r\nIllegal function call\r\n") != Text::npos) == TooLong,
          TooLong ? "a line too long for a text is not reported" : "the run reported a failure");
}

// The first pass says that a byte 26 left text out exactly when it ended at that byte, not at
// the cap, and text follows it.
void CheckMarkMessage(const Ending& Result, TextView Bytes) {
    const bool Expected =
        ExpectedTextAfterMark(Bytes) && ExpectedLines(Bytes, LineCap + 1).size() <= LineCap;
    Check((Result.Console.find("\r\n" + testing::MarkMessage + "\r\n") != Text::npos) == Expected,
          Expected ? "text after a byte 26 is not reported" : "a byte 26 is reported wrongly");
}

Text KeyOf(TextView Line) {
    return FromFixed(SortKeyOf(Line));
}

// The one record whose key depends on the length of its line: "..." read alone keys as
// "...  ", but blank-filled it begins with the prefix mark and keys as five blanks, like the
// records of "... " and "...  ". Its key cannot be told from the record, so it is left out of
// the comparisons with its neighbours.
bool IsPrefixOnly(TextView Record) {
    return Record == StoredLine("...");
}

std::vector<Text> RecordsOf(TextView Output) {
    Check(Output.size() % RecordSize == 0, "the output is not whole 82-byte records");
    std::vector<Text> Records;
    for (std::size_t At = 0; At < Output.size(); At += RecordSize) {
        const TextView Record = Output.substr(At, RecordSize);
        Check(Record.substr(80) == "\r\n", "a record does not end in CR LF");
        Check(Record.substr(0, 80).find_first_of("\r\n") == TextView::npos,
              "a record holds a CR or LF before its last two bytes");
        Records.emplace_back(Record.substr(0, 80));
    }
    return Records;
}

bool EveryKeyFitsOnePiece(const std::vector<Text>& Lines) {
    std::map<Text, std::size_t> LinesOfKey;
    for (const Text& Line : Lines)
        if (++LinesOfKey[KeyOf(Line)] > GroupLimit)
            return false;
    return true;
}

// Within one key the records ascend strictly: sorted, and no record equal to the one before.
void CheckNoAdjacentTwins(const std::vector<Text>& Records) {
    for (std::size_t At = 1; At < Records.size(); ++At) {
        const Text& Before = Records[At - 1];
        const Text& Record = Records[At];
        if (KeyOf(Before) != KeyOf(Record) || IsPrefixOnly(Before) || IsPrefixOnly(Record))
            continue;
        Check(CompareTags(Record, Before) != 0, "a record equals the one before it");
        Check(CompareTags(Record, Before) > 0, "the records of one key are out of order");
    }
}

void CheckRepresentation(const std::vector<Text>& Lines, const std::vector<Text>& Records) {
    std::set<Text> Fixed;
    for (const Text& Line : Lines)
        Fixed.insert(StoredLine(Line));
    for (const Text& Record : Records)
        Check(Fixed.count(Record) == 1, "a record is not the first 80 bytes of any line");
    std::map<Text, std::vector<const Text*>> RecordsOfKey;
    for (const Text& Record : Records)
        RecordsOfKey[KeyOf(Record)].push_back(&Record);
    for (const Text& Line : Fixed) {
        const std::vector<const Text*>& Candidates = RecordsOfKey[KeyOf(Line)];
        Check(std::any_of(Candidates.begin(), Candidates.end(),
                          [&](const Text* Record) { return CompareTags(*Record, Line) == 0; }),
              "a line of the tag file is not represented in the output");
    }
}

} // namespace
} // namespace zank::fuzzing

using namespace zank;
using namespace zank::fuzzing;

extern "C" int LLVMFuzzerInitialize(int* ArgumentCount, char*** Arguments) {
    EnterScratchDirectory(ArgumentCount, Arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const TextView Bytes(reinterpret_cast<const char*>(Data), Size);
    const Ending Result = RunOn(Bytes);
    Check(ReadFile("tag.txt") == Bytes, "the tag file changed");
    const std::vector<Text> Lines = ExpectedLines(Bytes, LineCap);
    const bool TooLong = std::any_of(Lines.begin(), Lines.end(),
                                     [](const Text& Line) { return Line.size() > MaxTextLength; });
    CheckEnding(Result, TooLong);
    if (!TooLong)
        CheckMarkMessage(Result, Bytes);
    const std::vector<Text> Records = RecordsOf(ReadFile("out.txt"));
    if (TooLong)
        return 0;
    if (EveryKeyFitsOnePiece(Lines))
        CheckNoAdjacentTwins(Records);
    CheckRepresentation(Lines, Records);
    return 0;
}

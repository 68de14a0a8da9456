/*
 * Cuts raw terminal input into keystrokes, turns each into its key text, and recognises the
 * terminal's own replies mixed in with them. A caller asks KeystrokeLength how many bytes the
 * front keystroke takes, reading more while it gives 0, then hands that slice to DecodeKeystroke.
 * Replies take a separate path, where AnswerAtFront and BeginsAnswer both rest on ScanAnswer.
 * Nothing is kept between calls, so the same bytes may be scanned again as more arrive.
 */
#include "console/key_decoding.hpp"

#include "console/code_page.hpp"

namespace zank {

namespace {

// PC scan codes of the keys that carry no character code.
constexpr int NoScanCode = 0;
constexpr int F1Scan = 59;
constexpr int F6Scan = 64;
constexpr int F11Scan = 133;
constexpr int F12Scan = 134;
constexpr int HomeScan = 71;
constexpr int UpScan = 72;
constexpr int PageUpScan = 73;
constexpr int LeftScan = 75;
constexpr int RightScan = 77;
constexpr int EndScan = 79;
constexpr int DownScan = 80;
constexpr int PageDownScan = 81;
constexpr int InsertScan = 82;
constexpr int DeleteScan = 83;
constexpr int BackTabScan = 15;

constexpr char Escape = '\x1b';

// The count constructor puts in a real zero byte, so the key has two characters even for
// NoScanCode and differs from the empty text of no key.
Text ScanKey(int ScanCode) {
    Text Key(1, '\0');
    Key += static_cast<char>(ScanCode);
    return Key;
}

int TildeKeyScan(int Number) {
    switch (Number) {
    case 1:
    case 7:
        return HomeScan;
    case 2:
        return InsertScan;
    case 3:
        return DeleteScan;
    case 4:
    case 8:
        return EndScan;
    case 5:
        return PageUpScan;
    case 6:
        return PageDownScan;
    case 23:
        return F11Scan;
    case 24:
        return F12Scan;
    default:
        break;
    }
    // The numbers skip 16 and 22, hence two ranges: 15 gives 59 + 4 = 63, 17 gives 64, and 16
    // falls through to NoScanCode.
    if (Number >= 11 && Number <= 15)
        return F1Scan + Number - 11;
    if (Number >= 17 && Number <= 21)
        return F6Scan + Number - 17;
    return NoScanCode;
}

int FinalKeyScan(char Final) {
    switch (Final) {
    case 'A':
        return UpScan;
    case 'B':
        return DownScan;
    case 'C':
        return RightScan;
    case 'D':
        return LeftScan;
    case 'H':
        return HomeScan;
    case 'F':
        return EndScan;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return F1Scan + Final - 'P';
    case 'Z':
        return BackTabScan;
    default:
        return NoScanCode;
    }
}

bool BeginsSequence(TextView Bytes) {
    return Bytes.size() > 1 && Bytes[0] == Escape && (Bytes[1] == '[' || Bytes[1] == 'O');
}

// The length of the escape sequence that Bytes begins with, 0 while it is incomplete. The
// Linux console's F1 to F5 are ESC [ [ and a letter.
std::size_t SequenceLength(TextView Bytes) {
    // Tested before the loop, which would take the second '[' (0x5B) as the final byte and leave
    // the letter behind as a typed key.
    if (Bytes.size() >= 3 && Bytes[1] == '[' && Bytes[2] == '[')
        return Bytes.size() >= 4 ? 4 : 0;
    for (std::size_t At = 2; At < Bytes.size(); ++At) {
        const unsigned char Byte = Bytes[At];
        if (Byte < 0x20 || Byte > 0x3F)
            return At + 1;
    }
    return 0;
}

// Parameters before a final letter are ignored, so ESC [ 1 ; 5 A is plain Up; before '~' only the
// first number counts. A sequence cut short, such as ESC [ 1 5, ends in a digit and gives
// NoScanCode.
int SequenceScan(TextView Sequence) {
    const char Final = Sequence.back();
    if (Sequence.size() == 4 && Sequence[2] == '[')
        return Final >= 'A' && Final <= 'E' ? F1Scan + Final - 'A' : NoScanCode;
    if (Final == '~') {
        int Number = 0;
        for (std::size_t At = 2; At < Sequence.size() && Sequence[At] >= '0' && Sequence[At] <= '9';
             ++At)
            Number = Number * 10 + (Sequence[At] - '0');
        return TildeKeyScan(Number);
    }
    return FinalKeyScan(Final);
}

std::size_t Utf8Length(unsigned char Lead) {
    return Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
}

Text CharacterKey(TextView Keystroke) {
    const unsigned char Lead = Keystroke[0];
    if (Lead < 0x80)
        return Text(1, static_cast<char>(Lead == 127 ? 8 : Lead)); // DEL is the backspace key
    const std::size_t Length = Keystroke.size();
    // Drops the length bits of the lead byte; each later byte adds six bits. For C3 A9, 0xC3 &
    // 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t Point = Lead & (0x7F >> Length);
    for (std::size_t At = 1; At < Length; ++At)
        Point = Point << 6 | (static_cast<unsigned char>(Keystroke[At]) & 0x3F);
    const int Code = HighCodeOf(Point);
    return Code < 0 ? ScanKey(NoScanCode) : Text(1, static_cast<char>(Code));
}

bool IsDigit(char Byte) {
    return Byte >= '0' && Byte <= '9';
}

// What an answer looks like, one byte after another: its ESC (or not), '[', then a position's
// row, ';' and column up to 'R', or '?' and the attributes up to 'c'. Reading stops at the first
// byte that fits no answer.
struct AnswerScan {
    // Kind None with Broken false means that the bytes so far fit an answer but do not finish one.
    TerminalAnswer Answer;
    bool Broken = false;
};

constexpr int LongestNumber = 5;

// Reads the digits at Bytes[At...] into Value; false when there are none or too many.
bool ScanNumber(TextView Bytes, std::size_t& At, int& Value, bool& Ended) {
    const std::size_t First = At;
    Value = 0;
    // Five digits at most keep Value within 99999; a sixth stays unread and fails the caller's
    // test for ';' or 'R'.
    while (At < Bytes.size() && IsDigit(Bytes[At]) && At - First < LongestNumber)
        Value = Value * 10 + (Bytes[At++] - '0');
    // Running out of bytes is no failure: the number may go on in bytes still to come, so callers
    // check Ended before they look at Bytes[At].
    Ended = At == Bytes.size();
    return At > First || Ended;
}

AnswerScan ScanAnswer(TextView Bytes) {
    AnswerScan Scan;
    std::size_t At = !Bytes.empty() && Bytes[0] == Escape ? 1 : 0;
    const auto Ends = [&] { return At >= Bytes.size(); };
    if (Ends())
        return Scan;
    if (Bytes[At++] != '[')
        return Scan.Broken = true, Scan;
    if (Ends())
        return Scan;
    if (Bytes[At] == '?') {
        ++At;
        while (!Ends() && (IsDigit(Bytes[At]) || Bytes[At] == ';'))
            ++At;
        if (Ends())
            return Scan;
        if (Bytes[At] != 'c')
            return Scan.Broken = true, Scan;
        Scan.Answer = {AnswerKind::Attributes, At + 1, 0, 0};
        return Scan;
    }
    bool Ended = false;
    int Row = 0;
    int Column = 0;
    if (!ScanNumber(Bytes, At, Row, Ended) || Ended)
        return Scan.Broken = !Ended, Scan;
    if (Bytes[At++] != ';')
        return Scan.Broken = true, Scan;
    if (!ScanNumber(Bytes, At, Column, Ended) || Ended)
        return Scan.Broken = !Ended, Scan;
    if (Bytes[At] != 'R' || Row == 0 || Column == 0)
        return Scan.Broken = true, Scan;
    // ESC [ 12 ; 40 R gives Length 8, Row 12 and Column 40; without its ESC, Length is 7.
    Scan.Answer = {AnswerKind::Position, At + 1, Row, Column};
    return Scan;
}

} // namespace

TerminalAnswer AnswerAtFront(TextView Bytes) {
    return ScanAnswer(Bytes).Answer;
}

bool BeginsAnswer(TextView Bytes) {
    const AnswerScan Scan = ScanAnswer(Bytes);
    return !Bytes.empty() && !Scan.Broken && Scan.Answer.Kind == AnswerKind::None;
}

std::size_t KeystrokeLength(TextView Bytes) {
    if (Bytes.empty())
        return 0;
    if (Bytes[0] == Escape) {
        // A lone ESC may be the Escape key or the start of a sequence; 0 leaves it to the caller
        // to wait for more.
        if (Bytes.size() == 1)
            return 0;
        return BeginsSequence(Bytes) ? SequenceLength(Bytes) : 1;
    }
    const std::size_t Length = Utf8Length(static_cast<unsigned char>(Bytes[0]));
    return Bytes.size() >= Length ? Length : 0;
}

Text DecodeKeystroke(TextView Keystroke) {
    if (Keystroke.empty())
        return Text();
    if (BeginsSequence(Keystroke))
        return ScanKey(SequenceScan(Keystroke));
    return CharacterKey(Keystroke);
}

} // namespace zank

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

bool InRange(char Byte, unsigned char Lowest, unsigned char Highest) {
    const unsigned char Code = static_cast<unsigned char>(Byte);
    return Code >= Lowest && Code <= Highest;
}

bool IsParameter(char Byte) {
    return InRange(Byte, 0x30, 0x3F);
}

bool IsIntermediate(char Byte) {
    return InRange(Byte, 0x20, 0x2F);
}

bool IsFinal(char Byte) {
    return InRange(Byte, 0x40, 0x7E);
}

// ESC [ and what follows it. The Linux console's F1 to F5 are ESC [ [ and a letter.
std::size_t ControlSequenceLength(TextView Bytes) {
    if (Bytes.size() >= 3 && Bytes[2] == '[')
        return Bytes.size() >= 4 ? 4 : 0;
    std::size_t At = 2;
    while (At < Bytes.size() && At < LongestSequence && IsParameter(Bytes[At]))
        ++At;
    while (At < Bytes.size() && At < LongestSequence && IsIntermediate(Bytes[At]))
        ++At;
    if (At == LongestSequence)
        return At;
    if (At == Bytes.size())
        return 0;
    return IsFinal(Bytes[At]) ? At + 1 : At;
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

constexpr std::size_t LongestNumber = 5;

// A row or a column: 1 to 5 digits, not 0. Reads from Bytes[At...] up to Before.
bool ScanNumber(TextView Bytes, std::size_t& At, std::size_t Before, int& Value) {
    const std::size_t First = At;
    Value = 0;
    while (At < Before && IsDigit(Bytes[At]) && At - First < LongestNumber)
        Value = Value * 10 + (Bytes[At++] - '0');
    return At > First && Value > 0;
}

// Digits and semicolons only, from At up to Before.
bool OnlyNumbers(TextView Bytes, std::size_t At, std::size_t Before) {
    for (; At < Before; ++At)
        if (!IsDigit(Bytes[At]) && Bytes[At] != ';')
            return false;
    return true;
}

TerminalAnswer PositionOf(TextView Unit) {
    const std::size_t Final = Unit.size() - 1;
    std::size_t At = 2;
    int Row = 0;
    int Column = 0;
    if (!ScanNumber(Unit, At, Final, Row) || At >= Final || Unit[At++] != ';' ||
        !ScanNumber(Unit, At, Final, Column) || At != Final)
        return {};
    return {AnswerKind::Position, Row, Column};
}

} // namespace

TerminalAnswer AnswerOf(TextView Unit) {
    if (Unit.size() < 4 || Unit[0] != Escape || Unit[1] != '[' || UnitLength(Unit) != Unit.size())
        return {};
    if (Unit[2] == '?' && Unit.back() == 'c' && OnlyNumbers(Unit, 3, Unit.size() - 1))
        return {AnswerKind::Attributes, 0, 0};
    return Unit.back() == 'R' ? PositionOf(Unit) : TerminalAnswer{};
}

bool MayBecomeAnswer(TextView Bytes) {
    if (Bytes.empty() || Bytes[0] != Escape || UnitLength(Bytes) != 0)
        return false;
    if (Bytes.size() == 1)
        return true;
    if (Bytes[1] != '[')
        return false;
    const std::size_t First = Bytes.size() > 2 && Bytes[2] == '?' ? 3 : 2;
    return OnlyNumbers(Bytes, First, Bytes.size());
}

std::size_t UnitLength(TextView Bytes) {
    if (Bytes.empty())
        return 0;
    if (Bytes[0] != Escape) {
        const std::size_t Length = Utf8Length(static_cast<unsigned char>(Bytes[0]));
        return Bytes.size() >= Length ? Length : 0;
    }
    if (Bytes.size() == 1)
        return 0;
    if (Bytes[1] == 'O')
        return Bytes.size() >= 3 ? 3 : 0;
    return Bytes[1] == '[' ? ControlSequenceLength(Bytes) : 1;
}

Text DecodeKeystroke(TextView Keystroke) {
    if (Keystroke.empty())
        return Text();
    if (BeginsSequence(Keystroke))
        return ScanKey(SequenceScan(Keystroke));
    return CharacterKey(Keystroke);
}

} // namespace zank

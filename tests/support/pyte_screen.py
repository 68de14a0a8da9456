"""What a terminal shows after the bytes on standard input, as pyte's emulator has it.

    pyte_screen.py ROWS [COLUMNS] < bytes

Prints "cursor ROW COLUMN" (from 1), "history N" and the N rows that scrolled off the top,
then "screen ROWS" and the screen's rows; every row with its trailing blanks dropped.
"""
import sys

import pyte


def RowText(Row, Columns):
    return "".join(Row[Column].data for Column in range(Columns)).rstrip()


def Main():
    Rows = int(sys.argv[1])
    Columns = int(sys.argv[2]) if len(sys.argv) > 2 else 80
    Screen = pyte.HistoryScreen(Columns, Rows, history=100000)
    Stream = pyte.ByteStream(Screen)
    Stream.feed(sys.stdin.buffer.read())
    Out = ["cursor %d %d" % (Screen.cursor.y + 1, Screen.cursor.x + 1)]
    Out.append("history %d" % len(Screen.history.top))
    Out.extend(RowText(Row, Columns) for Row in Screen.history.top)
    Out.append("screen %d" % Rows)
    Out.extend(RowText(Screen.buffer[Row], Columns) for Row in range(Rows))
    sys.stdout.buffer.write(("\n".join(Out) + "\n").encode("utf-8"))


Main()

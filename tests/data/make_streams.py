#!/usr/bin/env python3
"""Writes the sample streams of the master clock and, beside each, what the
receive road must make of it: the clock calls and the Timedis captions in
order, with UpdateRate 1 and "Enable Time Update" ticked.

The expected output comes from a small model written here from the frame
rules, not from Tarvel's code: a frame is complete when a CR arrives with
blanks 13 and 14 characters before it; the first update comes with the
second complete frame; a frame carrying date and time sets both as one
instant, a time of 00:00:00 sets only the date, a date of six blanks sets
only the time, and a frame with neither sets nothing.

Run it from this directory: python3 make_streams.py
"""


def frame(date, time, filler="LOC "):
    assert len(date) == 8 and len(time) == 8 and len(filler) == 4
    return (date + "  " + filler + time + "\r").encode("latin-1")


NO_DATE = " " * 8

STREAMS = {
    # Dated frames over a new year; the 00:00:00 frame sets only the date.
    "good_frames": [
        frame("12-31-26", "23:59:58"),
        frame("12-31-26", "23:59:59"),
        frame("01-01-27", "00:00:00"),
        frame("01-01-27", "00:00:01"),
        frame("01-01-27", "00:00:02"),
    ],
    # A clock without a date fix; 00:00:00 with no date sets nothing.
    "frames_without_date": [
        frame(NO_DATE, "12:00:00"),
        frame(NO_DATE, "12:00:01"),
        frame(NO_DATE, "00:00:00"),
        frame(NO_DATE, "00:00:01"),
    ],
    # Noise before and between frames, some of it with carriage returns and
    # blanks in the wrong places, a receiver command and binary bytes.
    "noise_between_frames": [
        b"garbage\r\n",
        frame("06-15-26", "08:00:00"),
        b"\n\x00\xff@@Ci\x00\x2a\r\n",
        frame("06-15-26", "08:00:01"),
        b" x \r  y\rzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\r",
        frame("06-15-26", "08:00:02"),
        bytes(range(0x80, 0xa0)) + b"12:34:56\r",
        frame("06-15-26", "08:00:03"),
    ],
    # A lost character. In a dated frame the blanks move off offsets 8 and 9
    # and the frame is not counted. In a frame without date the blanks are
    # still there: the frame counts, with the previous frame's CR at the
    # start of its date and a shortened time.
    "lost_character": [
        frame("12-16-26", "09:00:00"),
        frame("12-16-26", "09:00:01")[:21] + b"\r",  # the last digit lost
        frame("12-16-26", "09:00:02"),
        frame(NO_DATE, "09:00:03"),
        frame(NO_DATE, "09:00:04").replace(b"09:00:04", b"09:0004"),  # a colon lost
        frame(NO_DATE, "09:00:05"),
    ],
}


def receive_road(stream):
    """The clock calls and captions that the stream gives, in order."""
    window = [""] * 24
    countdown, rate = 2, 1
    out = []
    for byte in stream:
        window[:23] = window[1:24]
        window[22] = chr(byte)
        if not (window[22] == "\r" and window[8] == " " and window[9] == " "):
            continue
        time = "".join(window[14:22])
        date = "".join(window[0:6])
        if date != " " * 6:
            date += "20" + window[6] + window[7]
        countdown -= 1
        if countdown == 0:
            countdown = rate
            has_time, has_date = time != "00:00:00", date != " " * 6
            if has_time and has_date:
                out.append("clock " + quoted("both " + date + " " + time))
            elif has_time:
                out.append("clock " + quoted("time " + time))
            elif has_date:
                out.append("clock " + quoted("date " + date))
        out.append("display " + quoted(date + "     " + time))
    return out


def quoted(text):
    """C-style quoting, so that blanks and control characters show."""
    out = '"'
    for c in text:
        if c == "\\" or c == '"':
            out += "\\" + c
        elif c == "\r":
            out += "\\r"
        elif c == "\n":
            out += "\\n"
        elif " " <= c <= "~":
            out += c
        else:
            out += "\\x%02x" % ord(c)
    return out + '"'


def main():
    for name, pieces in STREAMS.items():
        stream = b"".join(pieces)
        with open(name + ".stream", "wb") as f:
            f.write(stream)
        with open(name + ".expected", "w") as f:
            f.write("# What %s.stream gives with UpdateRate 1 and the box ticked.\n" % name)
            f.write("# Written by make_streams.py.\n")
            for line in receive_road(stream):
                f.write(line + "\n")


if __name__ == "__main__":
    main()

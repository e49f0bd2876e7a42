#!/usr/bin/env python3
"""Writes the sample streams of the master clock and, beside each, what the
receive road must make of it: the clock settings, the kinds of failure told
and the Timedis captions in order, with UpdateRate 1 and "Enable Time
Update" ticked.

The expected output comes from a small model written here from the frame
rules, not from Tarvel's code:
- a frame is complete when a CR arrives with blanks 13 and 14 characters
  before it; the first update comes with the second complete frame;
- the time reads as HH:MM:SS (two digits each, any other character between);
  00:00:00 is the master clock's "no time" unless the frame before named
  23:59:59; six blank date characters are its "no date"; a date reads in the
  order of day and month that gives a date of the calendar (the streams hold
  no date that reads both ways);
- the clock is set only from a frame that names the second after the
  complete frame before it (on date and time when both carry a date, on the
  time alone otherwise); a frame with date and time sets both as one instant,
  one without date the time of day at the nearest instant (written with the
  day left out: it is the one nearest to when the test runs);
- a frame that names neither time nor date (00:00:00 as "no time" and no
  date) is told as naming nothing;
- each kind of failure is told once: the streams pass in seconds, well within
  the minute before a kind may be told again.

Run it from this directory: python3 make_streams.py
"""


import datetime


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
    # Control characters in the date and the time, as a disturbed line may
    # bring them: ESC, BEL and the 8-bit CSI (0x9b). Between the digit
    # pairs any character but a digit separates them, so the first frames
    # still read; in place of a digit the field does not read.
    "control_characters": [
        frame("12-16-26", "10:00:00"),
        frame("12\x1b16-26", "10:00:01"),
        frame("12-16\x0726", "10\x0700:02"),
        frame("12\x9b16-26", "10:00\x9b03"),
        frame("1\x1b-16-26", "10:00:04"),
        frame("12-16-26", "10:0\x07:05"),
        frame("\x9b2-16-26", "\x1b[2J0:07"),
        frame("12-16-26", "10:00:08"),
        frame("12-16-26", "10:00:09"),
    ],
}


def read_time(text):
    """(hour, minute, second), or None when the text is no time of day."""
    if len(text) != 8:
        return None
    for k, c in enumerate(text):
        if (k in (2, 5)) == c.isdigit():
            return None
    h, m, sec = int(text[0:2]), int(text[3:5]), int(text[6:8])
    if h > 23 or m > 59 or sec > 59:
        return None
    return h, m, sec


def read_date(text):
    """datetime.date, or None when the text is no date in either order."""
    if len(text) != 10:
        return None
    for k, c in enumerate(text):
        if (k in (2, 5)) == c.isdigit():
            return None
    first, second, year = int(text[0:2]), int(text[3:5]), int(text[6:10])
    dates = []
    for month, day in ((first, second), (second, first)):
        try:
            dates.append(datetime.date(year, month, day))
        except ValueError:
            pass
    assert len(set(dates)) <= 1, "the streams hold no date that reads both ways"
    return dates[0] if dates else None


def follows(previous, time, date):
    if previous is None or time is None or previous[0] is None:
        return False
    seconds = lambda t: t[0] * 3600 + t[1] * 60 + t[2]
    if date is not None and previous[1] is not None:
        day = datetime.timedelta(days=1).total_seconds()
        return (date - previous[1]).days * day + seconds(time) == seconds(previous[0]) + 1
    return (seconds(previous[0]) + 1) % 86400 == seconds(time)


def receive_road(stream):
    """The clock settings, the failures told and the captions, in order."""
    window = [""] * 24
    countdown, rate = 2, 1
    previous = None
    told = set()
    out = []
    for byte in stream:
        window[:23] = window[1:24]
        window[22] = chr(byte)
        if not (window[22] == "\r" and window[8] == " " and window[9] == " "):
            continue
        time_text = "".join(window[14:22])
        date_text = "".join(window[0:6])
        if date_text != " " * 6:
            date_text += "20" + window[6] + window[7]
        time = read_time(time_text)
        midnight = previous is not None and previous[0] == (23, 59, 59)
        if time == (0, 0, 0) and not midnight:
            time = None  # no time
        date = read_date(date_text) if date_text != " " * 6 else None

        countdown -= 1
        if countdown == 0:
            countdown = rate
            def tell(kind):
                if kind not in told:
                    told.add(kind)
                    out.append("told " + kind)
            if time is None and date is None:
                if read_time(time_text) is None:
                    tell("time unreadable")
                if date_text != " " * 6:
                    tell("date unreadable")
                if read_time(time_text) is not None and date_text == " " * 6:
                    tell("nothing named")
            elif not follows(previous, time, date) or time is None:
                tell("frames disagree")
            elif date is not None:
                out.append("clock " + quoted("set %s %02d:%02d:%02d" % ((date.isoformat(),) + time)))
            else:
                out.append("clock " + quoted("set nearest %02d:%02d:%02d" % time))
                if date_text != " " * 6:
                    tell("date unreadable")
        previous = (time, date)
        out.append("display " + quoted(date_text + "     " + time_text))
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

#!/usr/bin/python3
"""Reads an iCalendar file with a real parser and prints one line per event:
UID, start (UTC), summary, and the alarm's trigger. Fails on anything it cannot parse."""
import sys

import icalendar

with open(sys.argv[1], "rb") as f:
    raw = f.read()
assert b"\r\n" in raw and b"\n" not in raw.replace(b"\r\n", b""), "lines must end in CRLF"
assert all(len(line) <= 75 for line in raw.split(b"\r\n")), "a line longer than 75 octets"
cal = icalendar.Calendar.from_ical(raw)
assert cal["VERSION"] == "2.0" and "PRODID" in cal
for event in cal.walk("VEVENT"):
    alarm = event.walk("VALARM")[0]
    print(event["UID"], event.decoded("DTSTART").strftime("%Y-%m-%dT%H:%M:%SZ"),
          event["SUMMARY"], alarm.decoded("TRIGGER"), sep="|")

#!/usr/bin/env python3
"""The setup program's log with what differs between two runs of the same
install on two systems made alike: the banners' date and time, the system
line under each banner, the system and profile directories in paths (and
the separator after them), the line ends, the services' ports and the
response times (the system picks the ports; the times are measured).

  comparable_log.py LOG SYSTEM_DIRECTORY ROAMING_DIRECTORY
"""
import re
import sys


def comparable(text, system_directory, roaming_directory):
    text = text.replace("\r\n", "\n")
    text = re.sub(r"(Starting Tessaguard Service (?:Installer|Tests) \(v[0-9.]+\)) \(.*\)\n",
                  r"\1 (DATE)\n", text)
    # The system line follows the installer's banner, and the tests' first
    # label ("Checking OS"); the tests' banner is followed by the pack line.
    text = re.sub(r"(\(DATE\)\n|Checking OS\n)  (?!Tessaguard DLL)[^\n]*\n", r"\1  SYSTEM\n",
                  text)
    for directory, name in ((system_directory, "SYSTEM32"), (roaming_directory, "ROAMING")):
        for separator in "\\/":
            text = text.replace(directory + separator, name + "/")
    text = re.sub(r"127\.0\.0\.1:[0-9]+", "127.0.0.1:PORT", text)
    text = re.sub(r"(Getting port for TessSvc[AB] +OK) \([0-9]+\)", r"\1 (PORT)", text)
    return re.sub(r"Response = [0-9]+ \(ms\)", "Response = TIME (ms)", text)


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8", newline="") as log:
        sys.stdout.write(comparable(log.read(), sys.argv[2], sys.argv[3]))

#!/usr/bin/env python3
"""The setup program's exit codes as JSON, for deployment tools, from the
README's two tables: "Exit codes:" (what each code means) and "| Exit code |
For a deployment tool |" (what a tool should do). Each code of either table
must be in both; the README stays the one place where the codes are told.

    exit_codes_json.py README.md > exit-codes.json
"""
import json
import re
import sys


def table_after(lines, heading):
    """The rows {code: text} of the first table at or after the line
    `heading`; a row such as "| 4, 5 | ..." gives one entry per code."""
    start = next(i for i, line in enumerate(lines) if line.startswith(heading))
    rows = {}
    for line in lines[start:]:
        if not line.startswith("|"):
            if rows:
                break
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not re.fullmatch(r"\d+(, \d+)*", cells[0]):
            continue  # the heading row, the rule under it
        for code in cells[0].split(", "):
            rows[int(code)] = cells[1].replace("`", "")
    return rows


def main():
    with open(sys.argv[1], encoding="utf-8") as readme:
        lines = readme.read().splitlines()
    meanings = table_after(lines, "Exit codes:")
    actions = table_after(lines, "| Exit code | For a deployment tool |")
    if set(meanings) != set(actions):
        sys.exit(f"exit codes told in one table only: {sorted(set(meanings) ^ set(actions))}")
    codes = [{"code": code, "meaning": meanings[code], "forDeploymentTools": actions[code]}
             for code in sorted(meanings)]
    json.dump({"program": "tgsvc", "exitCodes": codes}, sys.stdout, indent=2, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()

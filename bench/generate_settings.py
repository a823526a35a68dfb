#!/usr/bin/env python3
"""Writes a large Tavimo.ini for the benchmark: many sections around [Channel], [Channel_A] and
[Channel_B], with Japanese names, in code page 932 or as the same text in UTF-16LE with a BOM."""

import argparse
import sys

NAMES = ["NHK総合", "Eテレ", "日本テレビ", "テレビ朝日", "TBSテレビ", "テレビ東京", "フジテレビ",
         "BS日テレ", "BS朝日", "BSフジ", "スター・チャンネル", "放送大学", "東京ＭＸ", "ＷＯＷＯＷ"]
GENRES = ["ニュース", "ドラマ", "アニメ", "映画", "スポーツ", "音楽", "教育", "バラエティ"]


def filler_section(number):
    """One of the many sections the tool never touches, about 600 characters."""
    name = NAMES[number % len(NAMES)]
    genre = GENRES[number % len(GENRES)]
    return (
        f"[Recording_{number:07d}]\r\n"
        f"; 予約録画 {number} の設定\r\n"
        f"Title={genre}「{name}の特集 第{number}回」\r\n"
        f"Channel={number % 200 + 1}\r\n"
        f"Start=2009/{number % 12 + 1:02d}/{number % 28 + 1:02d} {number % 24:02d}:00\r\n"
        f"Length={30 + number % 90}\r\n"
        f"Folder=C:\\録画\\{genre}\\{name}\r\n"
        f"Comment = \"  {name}・{genre}・毎週放送 \"\r\n"
        f"Quality=高画質\r\n"
        f"Repeat={number % 2}\r\n"
        "\r\n")


def channel_sections():
    """The sections the migration reads and writes; [Channel_B] holds only some of its keys."""
    old = "[Channel]\r\n" + "".join(
        f"Entry{i:02d}=1\\n{100 + i}\\n{786186481 + i}\\n{NAMES[i % len(NAMES)]}\r\n"
        for i in range(20)) + "\r\n"
    new = "[Channel_A]\r\n" + "".join(
        f"Entry{i:02d}=9\\n9\\n9\\n9\\n0\\n0\\n0\\n0\\n古い{NAMES[i % len(NAMES)]}\r\n"
        for i in range(0, 20, 2)) + "\r\n"
    bs = "[Channel_B]\r\n" + "".join(
        f"Entry{i:02d}=1\\n{200 + i}\\n0\\n{200 + i}\\n0\\n0\\n0\\n0\\n古いBS{i}\r\n"
        for i in range(6)) + "\r\n"
    return [old, new, bs]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size", type=int, required=True,
                        help="size of the code page 932 file in bytes (the UTF-16LE one is larger)")
    parser.add_argument("--encoding", choices=["cp932", "utf-16le"], required=True)
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()

    # The same text for both encodings: the filler is sized by its code page 932 bytes.
    special = channel_sections()
    special_size = sum(len(text.encode("cp932")) for text in special)
    header = "; Tavimo settings\r\n[General]\r\nVersion=1.16\r\n\r\n"
    budget = max(0, arguments.size - special_size - len(header.encode("cp932")))
    filler = []
    filled = 0
    while filled < budget:
        text = filler_section(len(filler))
        filler.append(text)
        filled += len(text.encode("cp932"))
    # [Channel] a quarter of the way in, [Channel_A] half-way, [Channel_B] at three quarters.
    cuts = [len(filler) // 4, len(filler) // 2, 3 * len(filler) // 4]
    parts = [header]
    start = 0
    for cut, section in zip(cuts, special):
        parts.extend(filler[start:cut])
        parts.append(section)
        start = cut
    parts.extend(filler[start:])

    with open(arguments.output, "wb") as output:
        if arguments.encoding == "utf-16le":
            output.write(b"\xff\xfe")
        for text in parts:
            output.write(text.encode(arguments.encoding))
    return 0


if __name__ == "__main__":
    sys.exit(main())

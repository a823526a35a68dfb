"""The hand-written files and operations of the differential test, and what every case is."""


def cp932(text):
    return text.encode("cp932")


def utf16le(text):
    return b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass")


def utf8_bom(text):
    return b"\xef\xbb\xbf" + text.encode("utf-8")


class Case:
    def __init__(self, name, file, writes=(), reads=()):
        self.name = name
        self.file = file  # bytes, or None for no file
        self.writes = list(writes)  # (section, key, value), applied in order
        self.reads = list(reads)  # (section, key), read before and after the writes

    def replaced(self, **changes):
        fields = dict(name=self.name, file=self.file, writes=self.writes, reads=self.reads)
        fields.update(changes)
        return Case(**fields)


def keys(section, *names):
    return [(section, name) for name in names]


TABLE = [
    Case("quotes", cp932('[S]\r\nd="a b"\r\ns=\'c\'\r\nm="x\'\r\ne=""\r\nq=""y""\r\nlone="\r\n'),
         reads=keys("S", "d", "s", "m", "e", "q", "lone")),
    Case("spaces and tabs", cp932(" \t[ S ]\t\r\n  k1 =  v 1 \t\r\n\tk2\t=\tv2\r\nk3=   \r\n"),
         reads=keys("S", "k1", "k2", "k3")),
    Case("case of names", cp932("[cHaNnEl]\r\nENTRY00=a\r\n"),
         writes=[("Channel", "entry00", "b"), ("CHANNEL", "Entry01", "c")],
         reads=keys("channel", "Entry00", "ENTRY01")),
    Case("duplicate sections and keys", cp932("[S]\r\nk=1\r\nk=2\r\n[T]\r\nk=t\r\n[s]\r\nk=3\r\nz=4\r\n"),
         reads=keys("S", "k", "z") + keys("T", "k")),
    Case("duplicates written", cp932("[S]\r\nk=1\r\nk=2\r\n"),
         writes=[("S", "k", "new")], reads=keys("S", "k")),
    Case("comments", cp932("; top\r\n[S]\r\n;k=commented\r\nk=v ; not a comment\r\n# hash=x\r\n"),
         reads=keys("S", "k", ";k", "# hash")),
    Case("lines without equals", cp932("[S]\r\nlonely\r\nk=v\r\nalso lonely\r\n"),
         writes=[("S", "n", "w")], reads=keys("S", "lonely", "k", "n")),
    Case("empty values", cp932("[S]\r\ne=\r\n"),
         writes=[("S", "f", ""), ("S", "e", "")], reads=keys("S", "e", "f", "g")),
    Case("new keys and sections", cp932("[A]\r\na=1\r\n\r\n[B]\r\nb=2"),
         writes=[("A", "a2", "x"), ("C", "c", "y"), ("C", "d", "z"), ("B", "b2", "w")],
         reads=keys("A", "a", "a2") + keys("B", "b", "b2") + keys("C", "c", "d")),
    Case("no file", None, writes=[("Channel_A", "Entry00", "1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nBS日テレ")],
         reads=keys("Channel_A", "Entry00")),
    Case("line feeds only", cp932("[S]\nk=1\n[T]\nk=2\n"),
         writes=[("S", "k", "9"), ("T", "n", "8")], reads=keys("S", "k") + keys("T", "k", "n")),
    Case("code page 932 trail byte 0x5C", cp932("[表示]\r\n名前=ソフト予約\\n表\r\n"),
         writes=[("表示", "追加", "十\\n能")],
         reads=keys("表示", "名前", "追加")),
    Case("code page 932 channel entries", cp932(
        "[Channel]\r\nEntry00=1\\n101\\n786186481\\nＮＨＫ ＢＳ１\r\nEntry01=3\\n27\\n0\\nBS朝日\r\n"),
         writes=[("Channel_A", "Entry00", "1\\n101\\n786186481\\n0\\n0\\n0\\n0\\n0\\nＮＨＫ ＢＳ１"),
                 ("Channel_B", "Entry09", "1\\n200\\n778584209\\n200\\n0\\n0\\n0\\n0\\nスター・チャンネル")],
         reads=keys("Channel", "Entry00", "Entry01") + keys("Channel_A", "Entry00") +
         keys("Channel_B", "Entry09")),
    Case("UTF-16LE", utf16le("[S]\r\nk = '日テレ' \r\n\r\n[T]\r\nx=1\r\n"),
         writes=[("S", "k", "新"), ("S", "n", "😀"), ("U", "u", "ü")],
         reads=keys("S", "k", "n") + keys("T", "x") + keys("U", "u")),
    Case("UTF-8 byte-order mark", utf8_bom("[S]\r\nk=日本\r\n"),
         writes=[("S", "n", "テレ")], reads=keys("S", "k", "n")),
    Case("long value", cp932("[S]\r\nk=" + "名" * 3000 + "\r\n"),
         writes=[("S", "w", "x" * 5000)], reads=keys("S", "k", "w")),
]

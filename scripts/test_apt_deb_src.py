#!/usr/bin/env python3
"""apt_deb_src.py: the machine's sources, both formats, as source entries."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import apt_deb_src  # noqa: E402


class AptDebSrc(unittest.TestCase):
    def test_one_line_entries_become_source_entries_once(self):
        text = (
            "# deb file:/srv/old/debian bookworm main\n"
            "deb file:/srv/mirror/debian bookworm main contrib  # local\n"
            "deb-src file:/srv/mirror/debian bookworm main contrib\n"
            "deb [signed-by=/k.gpg arch=amd64] file:/srv/security bookworm-security main\n"
            "\n   \n"
            "deb\n"
            "rpm file:/srv/x/ y z\n"
        )
        self.assertEqual(
            apt_deb_src.one_line_entries(text),
            [
                "deb-src file:/srv/mirror/debian bookworm main contrib",
                "deb-src [signed-by=/k.gpg arch=amd64] file:/srv/security bookworm-security main",
            ],
        )

    def test_deb822_stanzas_keep_their_fields_and_drop_disabled_ones(self):
        text = (
            "Types: deb\n"
            "# a comment inside\n"
            "URIs: file:/srv/mirror/debian\n"
            "Suites: bookworm bookworm-updates\n"
            "Components: main\n"
            "Signed-By:\n"
            " -----BEGIN PGP PUBLIC KEY BLOCK-----\n"
            " .\n"
            "\n"
            "Types: deb deb-src\n"
            "URIs: file:/srv/mirror/debian\n"
            "Suites: bookworm bookworm-updates\n"
            "Components: main\n"
            "Signed-By:\n"
            " -----BEGIN PGP PUBLIC KEY BLOCK-----\n"
            " .\n"
            "\n"
            "Types: deb\nEnabled: no\nURIs: file:/srv/off/\nSuites: x\nComponents: main\n"
            "\n"
            "Types: rpm\nURIs: file:/srv/other/\nSuites: x\n"
        )
        self.assertEqual(
            apt_deb_src.deb822_stanzas(text),
            [
                "Types: deb-src\nURIs: file:/srv/mirror/debian\nSuites: bookworm bookworm-updates\n"
                "Components: main\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n ."
            ],
        )

    def test_reads_the_list_and_both_kinds_of_parts_and_fails_when_nothing_is_left(self):
        with tempfile.TemporaryDirectory() as d:
            etc, out = os.path.join(d, "etc"), os.path.join(d, "out")
            os.makedirs(os.path.join(etc, "parts"))
            with open(os.path.join(etc, "sources.list"), "w") as f:
                f.write("deb file:/srv/a/ bookworm main\n")
            with open(os.path.join(etc, "parts", "b.list"), "w") as f:
                f.write("deb file:/srv/a/ bookworm main\ndeb file:/srv/b/ bookworm main\n")
            with open(os.path.join(etc, "parts", "c.sources"), "w") as f:
                f.write("Types: deb\nURIs: file:/srv/c/\nSuites: bookworm\nComponents: main\n")
            with open(os.path.join(etc, "parts", "d.list.disabled"), "w") as f:
                f.write("deb file:/srv/d/ bookworm main\n")
            args = ["x", os.path.join(etc, "sources.list"), os.path.join(etc, "parts"),
                    os.path.join(out, "sources.list"), os.path.join(out, "parts")]
            os.makedirs(out)
            self.assertEqual(apt_deb_src.main(args), 0)
            with open(os.path.join(out, "sources.list")) as f:
                self.assertEqual(f.read(), "deb-src file:/srv/a/ bookworm main\ndeb-src file:/srv/b/ bookworm main\n")
            self.assertEqual(os.listdir(os.path.join(out, "parts")), ["c.sources"])
            with open(os.path.join(out, "parts", "c.sources")) as f:
                self.assertEqual(f.read(), "Types: deb-src\nURIs: file:/srv/c/\nSuites: bookworm\nComponents: main\n")

            empty = os.path.join(d, "empty")
            os.makedirs(empty)
            args = ["x", os.path.join(empty, "none.list"), empty,
                    os.path.join(out, "sources2.list"), os.path.join(out, "parts2")]
            self.assertEqual(apt_deb_src.main(args), 1)


if __name__ == "__main__":
    unittest.main()

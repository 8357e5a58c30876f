"""Every relative link and picture of the READMEs and of docs/ leads to a file of the repository,
and every link to a heading, to a heading that is there."""

import glob
import os
import re
import subprocess
import sys
import unittest
from urllib.parse import unquote

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness.paths import REPOSITORY, in_repository  # noqa: E402

DOCS = glob.glob(in_repository("docs", "**", "*.md"), recursive=True)
PAGES = ["README.md", "README.ru.md", "bench/README.md", *sorted(os.path.relpath(page, REPOSITORY) for page in DOCS)]
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s*\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+\"[^\"]*\")?\s*$", re.M)
HTML_SOURCE = re.compile(r"<(?:img|a|source)\b[^>]*?\b(?:src|href|srcset)=\"([^\"]+)\"")
FENCE = re.compile(r"^(```|~~~).*?^\1", re.M | re.S)
CODE = re.compile(r"`[^`\n]*`")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$", re.M)


def prose(text):
    """The page without its code, where a bracket is only a bracket."""
    return CODE.sub("", FENCE.sub("", text))


def targets(text):
    text = prose(text)
    return [match.group(1) for pattern in (LINK, REFERENCE, HTML_SOURCE) for match in pattern.finditer(text)]


def anchors(text):
    """The anchors a forge gives a page's headings: lower case, code marks and punctuation dropped,
    spaces as hyphens, and a number after a heading's second showing."""
    made, seen = set(), {}
    for heading in HEADING.findall(FENCE.sub("", text)):
        heading = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)   # a link shows as its text
        slug = re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        made.add(slug if count == 0 else f"{slug}-{count}")
    return made


def tracked():
    """The repository's files, those git ignores left out, or None where this is no git checkout."""
    listed = subprocess.run(["git", "-C", REPOSITORY, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, text=True)
    return set(listed.stdout.split("\0")) - {""} if listed.returncode == 0 else None


class LinksTest(unittest.TestCase):

    def test_every_relative_link_and_picture_leads_to_a_file_and_heading_of_the_repository(self):
        files = tracked()
        self.assertIn("README.md", PAGES)
        self.assertTrue(any(page.startswith("docs") for page in PAGES), "no page in docs/")
        for page in PAGES:
            with open(in_repository(page), encoding="utf-8") as source:
                text = source.read()
            for target in targets(text):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                    continue   # another site's, or mail: not the repository's
                with self.subTest(page=page, link=target):
                    path, _, anchor = unquote(target).partition("#")
                    where = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                    self.assertFalse(where.startswith(".."), f"{target} leads out of the repository")
                    self.assertTrue(os.path.exists(in_repository(where)), f"{target}: there is no {where}")
                    if files is not None:
                        inside = where + "/"
                        self.assertTrue(where in files or any(name.startswith(inside) for name in files),
                                        f"{target}: git ignores {where}: it is a build's, not the repository's")
                    if anchor and where.endswith(".md"):
                        with open(in_repository(where), encoding="utf-8") as linked:
                            self.assertIn(anchor, anchors(linked.read()), f"{target}: {where} has no such heading")


if __name__ == "__main__":
    unittest.main()

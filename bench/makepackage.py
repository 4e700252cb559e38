#!/usr/bin/env python3
"""Makes the import benchmark's package: makepackage.py PAGES_FOLDER OUT.zip.

Every page of PAGES_FOLDER (the search benchmarks' 2,000 generated pages)
becomes an item of a SCORM 1.2 package, in the order of their names, under
ten top-level items, as an authoring tool writes one: imsmanifest.xml at
the root, one resource per page, the pages deflated. The same pages give
the same zip.
"""
import os
import sys
import zipfile
from xml.sax.saxutils import escape, quoteattr


def main():
    folder, out = sys.argv[1], sys.argv[2]
    pages = sorted(name for name in os.listdir(folder) if name.endswith(".html"))
    groups = 10
    per_group = (len(pages) + groups - 1) // groups
    items, resources = [], []
    for group in range(groups):
        chunk = pages[group * per_group:(group + 1) * per_group]
        if not chunk:
            continue
        inner = []
        for name in chunk:
            ident = "R_" + os.path.splitext(name)[0]
            inner.append(f'<item identifier="I_{ident}" identifierref="{ident}"><title>{escape(name)}</title></item>')
            resources.append(f'<resource identifier="{ident}" type="webcontent" adlcp:scormtype="asset" '
                             f'href={quoteattr("pages/" + name)}><file href={quoteattr("pages/" + name)}/></resource>')
        items.append(f'<item identifier="G{group}"><title>Раздел {group + 1}</title>{"".join(inner)}</item>')
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<manifest identifier="bench" version="1.0" xmlns="http://www.imsproject.org/xsd/imscp_rootv1p1p2" '
                'xmlns:adlcp="http://www.adlnet.org/xsd/adlcp_rootv1p2">\n'
                '<metadata><schema>ADL SCORM</schema><schemaversion>1.2</schemaversion></metadata>\n'
                '<organizations default="O"><organization identifier="O"><title>Курс для замера импорта</title>\n'
                + "\n".join(items) + '\n</organization></organizations>\n<resources>\n'
                + "\n".join(resources) + '\n</resources>\n</manifest>\n')
    temporary = out + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr(zipfile.ZipInfo("imsmanifest.xml", (2026, 1, 1, 0, 0, 0)), manifest, zipfile.ZIP_DEFLATED)
        for name in pages:
            with open(os.path.join(folder, name), "rb") as page:
                package.writestr(zipfile.ZipInfo("pages/" + name, (2026, 1, 1, 0, 0, 0)), page.read(), zipfile.ZIP_DEFLATED)
    os.replace(temporary, out)


if __name__ == "__main__":
    main()

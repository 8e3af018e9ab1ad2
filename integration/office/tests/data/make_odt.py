#!/usr/bin/env python3
"""Writes the word processor's test document: document-property fields in
the text, in the default page style's header and in its footer, one of them
fixed, beside a field of another kind.

Usage: make_odt.py [--unfixed] [--title TITLE] <file.odt>
       (--unfixed: no fixed field; --title: the document's own title, which
       the fields still show as "old" until they are refreshed)
"""
import sys
import zipfile

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
      'xmlns:dc="http://purl.org/dc/elements/1.1/" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"')

CONTENT = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document-content {NS} office:version="1.2"><office:body><office:text>
<text:p>Title: <text:title>old</text:title></text:p>
<text:p>Project: <text:user-defined text:name="Project">old</text:user-defined></text:p>
<text:p>Fixed: <text:title text:fixed="true">old</text:title></text:p>
<text:p>Date: <text:date text:fixed="true" text:date-value="2001-02-03">2001-02-03</text:date></text:p>
</office:text></office:body></office:document-content>'''

STYLES = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles {NS} office:version="1.2">
<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties/>
<style:header-style/><style:footer-style/></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">
<style:header><text:p>Head: <text:title>old</text:title></text:p></style:header>
<style:footer><text:p>Foot: <text:title>old</text:title></text:p></style:footer>
</style:master-page></office:master-styles></office:document-styles>'''

META = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta {NS} office:version="1.2"><office:meta>
<dc:title>old</dc:title><meta:initial-creator>Bob</meta:initial-creator>
<meta:user-defined meta:name="Project">old</meta:user-defined>
</office:meta></office:document-meta>'''

MANIFEST = f'''<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest {NS} manifest:version="1.2">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>
<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>
</manifest:manifest>'''

args = sys.argv[1:]
if "--title" in args:
    at = args.index("--title")
    title = args[at + 1]
    del args[at:at + 2]
    META = META.replace("<dc:title>old</dc:title>", "<dc:title>" + title.replace("&", "&amp;").replace("<", "&lt;") + "</dc:title>")

if "--unfixed" in args:
    CONTENT = CONTENT.replace('<text:p>Fixed: <text:title text:fixed="true">old</text:title></text:p>\n', "")

with zipfile.ZipFile([a for a in args if not a.startswith("--")][0], "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
    for name, text in (("content.xml", CONTENT), ("styles.xml", STYLES), ("meta.xml", META),
                       ("META-INF/manifest.xml", MANIFEST)):
        z.writestr(name, text, compress_type=zipfile.ZIP_DEFLATED)
